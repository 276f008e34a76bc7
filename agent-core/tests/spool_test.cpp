// The telemetry spool: sequence numbers and the counter rule, the lenient
// line reader, removal, the dropped count, and the size cap at its boundary
// and with 7, 1 and no readable events.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent-core/telemetry_spool.h"
#include "agent-core/testing/log_lines.h"
#include "agent-core/version.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
namespace tm = agent_core::telemetry;
using platform::testing::matches_shape;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;
using tm::Event;

// Points the spool functions at a fresh folder for each test. The tests plant the spool, counter
// and log files directly, call the functions, and compare the files byte for byte.
class SpoolTest : public ::testing::Test {
protected:
  fs::path file(const char* name) const { return tmp_ / "com.norvak.editor" / name; }
  // Made beforehand because most tests write their files into it before any spool function has
  // run.
  void SetUp() override { fs::create_directories(tmp_ / "com.norvak.editor"); }
  std::vector<std::string> log_messages() const {
    return agent_core::testing::log_messages(file("agent.log"));
  }
  // The time and version are fixed, so an expected file can be built from the same calls.
  // event_to_line gives no line end; it is added here.
  static std::string line(uint64_t seq, const std::string& kind = "heartbeat") {
    return tm::event_to_line({seq, kind, "2026-03-01T10:00:00Z", "1.0.0-rc.35"}) + "\n";
  }
  std::vector<uint64_t> seqs() const {
    std::vector<uint64_t> out;
    for (const Event& e : tm::read_spool()) {
      out.push_back(e.seq);
    }
    return out;
  }

  // Must come before xdg_, which takes its path during initialisation.
  TempDir tmp_;
  ScopedEnv xdg_{"XDG_DATA_HOME", tmp_.path().string()};
};

TEST_F(SpoolTest, FirstAppendOnAFreshFolder) {
  const Event e = tm::append_event("start");
  EXPECT_EQ(e.seq, 1u);
  EXPECT_EQ(e.kind, "start");
  EXPECT_EQ(e.version, agent_core::kInstalledVersion);
  EXPECT_TRUE(matches_shape(e.at, "####-##-##T##:##:##Z")) << e.at;
  // The file holds the last number given out, not the next one, and has no line end.
  EXPECT_EQ(read_text(file("spool_seq.txt")), "1");
  EXPECT_EQ(read_text(file("spool.jsonl")), R"({"seq":1,"kind":"start","at":")" + e.at +
                                                R"(","version":"1.0.0-rc.36"})"
                                                "\n");
  EXPECT_EQ(tm::read_spool(), std::vector<Event>{e});
  EXPECT_EQ(tm::append_event("heartbeat").seq, 2u);
}

TEST_F(SpoolTest, SequenceFileByTheCounterRule) {
  struct Case {
    std::string stored;
    uint64_t next;
  };
  // White space around the number, Unicode kinds included, and a single "+" are accepted. Whatever
  // else does not read as a 64-bit unsigned number counts as 0, so the next event gets 1:
  // 18446744073709551616 is 2^64 and just too large. The "\xff" literal is split because the hex
  // escape would otherwise swallow the digits of "41".
  const std::vector<Case> cases = {
      {"41", 42},
      {" 41\r\n", 42},
      {"+41", 42},
      {"\u00a041\u2003", 42},
      {"-41", 1},
      {"4a", 1},
      {"", 1},
      {"++41", 1},
      {"18446744073709551616", 1},
      {"18446744073709551614", 18446744073709551615u},
      {"\xff"
       "41",
       1},
      {"4 1", 1},
  };
  for (const Case& c : cases) {
    write_text(file("spool_seq.txt"), c.stored);
    EXPECT_EQ(tm::append_event("heartbeat").seq, c.next) << c.stored;
    EXPECT_EQ(read_text(file("spool_seq.txt")), std::to_string(c.next));
  }
}

TEST_F(SpoolTest, ParseEventLineTable) {
  struct Case {
    std::string line;
    std::optional<Event> want;
  };
  // Only seq is required, and it must be written as a plain non-negative integer of at most 64
  // bits: 1.0 and 1e2 are refused although their values are whole. Missing texts become empty, but
  // a null or a wrong type spoils the line. Unknown members are ignored even when repeated, while
  // a repeated known one is refused.
  const std::vector<Case> cases = {
      {R"({"seq":7,"kind":"start","at":"t","version":"v"})", Event{7, "start", "t", "v"}},
      {R"(  {"seq":7}  )", Event{7, "", "", ""}},
      {"\t{\"version\":\"v\",\"seq\":0}\r\n", Event{0, "", "", "v"}},
      {R"({"seq":18446744073709551615})", Event{18446744073709551615u, "", "", ""}},
      {R"({"seq":7,"extra":{"a":[1,{"seq":"x"}]},"extra":null})", Event{7, "", "", ""}},
      {R"({"seq":7,"kind":"ba\u015fla"})", Event{7, "başla", "", ""}},
      {R"({"seq":18446744073709551616})", std::nullopt},
      {R"({"seq":-1})", std::nullopt},
      {R"({"seq":1.0})", std::nullopt},
      {R"({"seq":1e2})", std::nullopt},
      {R"({"seq":"7"})", std::nullopt},
      {R"({"seq":null})", std::nullopt},
      {R"({"kind":"start"})", std::nullopt},
      {R"({"seq":7,"seq":8})", std::nullopt},
      {R"({"seq":7,"kind":"a","kind":"a"})", std::nullopt},
      {R"({"seq":7,"kind":null})", std::nullopt},
      {R"({"seq":7,"at":5})", std::nullopt},
      {R"({"seq":7,"version":["v"]})", std::nullopt},
      {R"({"Seq":7})", std::nullopt},
      {R"([{"seq":7}])", std::nullopt},
      {R"(7)", std::nullopt},
      {R"({"seq":7} x)", std::nullopt},
      {R"({"seq":7}{"seq":8})", std::nullopt},
      {"\xEF\xBB\xBF{\"seq\":7}", std::nullopt},
      {R"({"seq":7)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tm::parse_event_line(c.line), c.want) << c.line;
  }
  // Quotes, backslashes and control characters are escaped; "/" and "ş" are written as they are.
  const Event odd{3, "a\"b\\c\n\x01ş/", "", "v"};
  EXPECT_EQ(tm::event_to_line(odd),
            R"({"seq":3,"kind":"a\"b\\c\n\u0001ş/","at":"","version":"v"})");
  EXPECT_EQ(tm::parse_event_line(tm::event_to_line(odd)), odd);
}

TEST_F(SpoolTest, ReadSkipsWhatItCannotRead) {
  // Blank lines, broken JSON, a missing seq and invalid UTF-8 each cost only their own line. A
  // carriage return before the line end does no harm, and the last line is read without a line
  // end.
  write_text(file("spool.jsonl"), line(1) + "\n   \t\n" + "not json\n" +
                                      R"({"kind":"x"})"
                                      "\n" +
                                      line(2) + "\xff\xfe broken\n" + line(3, "başlangıç") +
                                      "{\"seq\":4}\r\n{\"seq\":5}");
  EXPECT_EQ(seqs(), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  // The next rewrite keeps only what was read.
  const std::vector<uint64_t> sent = {2};
  tm::remove_sent(sent);
  // The lines are written anew from the parsed events, so events 4 and 5, which held only seq, now
  // carry all four members.
  EXPECT_EQ(read_text(file("spool.jsonl")), line(1) + line(3, "başlangıç") +
                                                tm::event_to_line({4, "", "", ""}) + "\n" +
                                                tm::event_to_line({5, "", "", ""}) + "\n");
}

TEST_F(SpoolTest, RemoveSent) {
  write_text(file("spool.jsonl"), line(1) + line(2) + line(1) + line(3));
  const std::string before = read_text(file("spool.jsonl"));
  tm::remove_sent({});
  EXPECT_EQ(read_text(file("spool.jsonl")), before) << "an empty list touches nothing";
  const std::vector<uint64_t> one = {1};
  tm::remove_sent(one);
  EXPECT_EQ(read_text(file("spool.jsonl")), line(2) + line(3)) << "both events with seq 1 go";
  // The order of the list does not matter and 99, which is not in the spool, is ignored. Once no
  // event is left the file is deleted, not kept empty.
  const std::vector<uint64_t> all = {3, 2, 99};
  tm::remove_sent(all);
  EXPECT_FALSE(fs::exists(file("spool.jsonl")));
}

TEST_F(SpoolTest, DroppedCount) {
  // A missing file reads as 0, and so does the text "sekiz" further down.
  EXPECT_EQ(tm::read_dropped_count(), 0u);
  tm::subtract_dropped_count(0);
  EXPECT_EQ(read_text(file("spool_dropped.txt")), "0") << "written also when 0";
  write_text(file("spool_dropped.txt"), "3\n");
  EXPECT_EQ(tm::read_dropped_count(), 3u);
  // 3 - 5 stops at 0 instead of wrapping round to a huge unsigned number.
  tm::subtract_dropped_count(5);
  EXPECT_EQ(read_text(file("spool_dropped.txt")), "0");
  write_text(file("spool_dropped.txt"), "10");
  tm::subtract_dropped_count(4);
  EXPECT_EQ(read_text(file("spool_dropped.txt")), "6");
  write_text(file("spool_dropped.txt"), "sekiz");
  EXPECT_EQ(tm::read_dropped_count(), 0u);
}

TEST_F(SpoolTest, AppendAfterACutLineKeepsTheNewEvent) {
  // The spool ends in the middle of a line, without a line end. Appended straight after it, event
  // 3 would join the fragment in one unreadable line, so the append has to begin a new line first.
  write_text(file("spool.jsonl"), line(1) + R"({"seq":2,"ki)");
  write_text(file("spool_seq.txt"), "2");
  const Event e = tm::append_event("heartbeat");
  EXPECT_EQ(seqs(), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(e.seq, 3u);
}

// The size of the line append_event writes for `seq` and `kind`.
std::size_t appended_size(uint64_t seq, const std::string& kind) {
  return tm::event_to_line(
             {seq, kind, "2026-01-01T00:00:00Z", std::string(agent_core::kInstalledVersion)})
             .size() +
         1;
}

TEST_F(SpoolTest, CapBoundary) {
  // 0 brings the file exactly to the cap, 1 takes it one byte beyond.
  for (const uint64_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    fs::remove(file("agent.log"));
    // The size the file must have before the append, so that both together give the cap plus
    // extra. The sequence file holds 1, hence the 2 here.
    const std::size_t target = tm::kSpoolCapBytes + extra - appended_size(2, "heartbeat");
    // One readable event padded to the size that the append brings to the cap.
    const std::string head = line(1, "");
    // The 1 taken off is the line end written after the padding: head, padding and line end add up
    // to target.
    const std::string pad(target - head.size() - 1, 'p'); // an unreadable line
    write_text(file("spool.jsonl"), head + pad + "\n");
    write_text(file("spool_seq.txt"), "1");
    tm::append_event("heartbeat");
    if (extra == 0) {
      // A file of exactly the cap is still allowed: nothing is dropped or logged.
      EXPECT_EQ(fs::file_size(file("spool.jsonl")), tm::kSpoolCapBytes);
      EXPECT_FALSE(fs::exists(file("agent.log")));
    } else {
      // Half of the readable events go, rounded down, oldest first: 2 / 2 = 1. The padding line is
      // not an event, so it disappears in the rewrite without being counted.
      EXPECT_EQ(seqs(), (std::vector<uint64_t>{2})) << "of 2 readable events the older goes";
      EXPECT_EQ(log_messages(), std::vector<std::string>{
                                    "kuyruk tavani asildi: 1 olay dusuruldu (toplam dusen 1)"});
    }
  }
}

TEST_F(SpoolTest, CapWithSevenReadableEvents) {
  // Six such lines exceed 1080000 bytes, enough to pass the cap even before the small seventh
  // event is added.
  const std::string big(180000, 'k');
  std::string text;
  for (uint64_t s = 1; s <= 6; ++s) {
    text += line(s, big);
  }
  write_text(file("spool.jsonl"), text);
  write_text(file("spool_seq.txt"), "6");
  write_text(file("spool_dropped.txt"), "2");
  const Event seventh = tm::append_event("heartbeat");
  // 7 / 2 = 3, so events 1 to 3 go and four stay. The dropped count rises from the planted 2 to 5,
  // and the log names both numbers.
  EXPECT_EQ(seqs(), (std::vector<uint64_t>{4, 5, 6, 7}));
  EXPECT_EQ(read_text(file("spool.jsonl")),
            line(4, big) + line(5, big) + line(6, big) + tm::event_to_line(seventh) + "\n");
  EXPECT_EQ(read_text(file("spool_dropped.txt")), "5");
  EXPECT_EQ(log_messages(),
            std::vector<std::string>{"kuyruk tavani asildi: 3 olay dusuruldu (toplam dusen 5)"});
}

// Unreadable lines, repeated until they pass the cap.
std::string over_the_cap(const std::string& line) {
  std::string text;
  // Runs on while the size equals the cap, so the result is always strictly larger.
  while (text.size() <= tm::kSpoolCapBytes) {
    text += line;
  }
  return text;
}

TEST_F(SpoolTest, CapWithOneReadableEvent) {
  const std::string junk = over_the_cap("bozuk satır {\"seq\":\n");
  write_text(file("spool.jsonl"), junk);
  const Event e = tm::append_event("start");
  // 1 / 2 = 0, so the new event survives. The file still shrinks, because the rewrite leaves out
  // the junk, and the log line is written even with 0 events dropped.
  EXPECT_EQ(read_text(file("spool.jsonl")), tm::event_to_line(e) + "\n");
  EXPECT_FALSE(fs::exists(file("spool_dropped.txt"))) << "nothing dropped, nothing written";
  EXPECT_EQ(log_messages(),
            std::vector<std::string>{"kuyruk tavani asildi: 0 olay dusuruldu (toplam dusen 0)"});
}

TEST_F(SpoolTest, CapWithNoReadableEvent) {
  // The append itself fails (the file may not grow), the size test still
  // runs on a spool above the cap that holds nothing readable.
  const std::string junk = over_the_cap("{\"kind\":\"seq yok\"}\n");
  write_text(file("spool.jsonl"), junk);
  write_text(file("spool_seq.txt"), "9");
  // A write beyond the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
  // it lets the write fail with an error that the code under test can handle.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  // The limit equals the present size, so the append cannot add a byte, whereas the much smaller
  // rewrite still fits. Only the soft limit is lowered, so it can be raised again afterwards.
  limited.rlim_cur = junk.size();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const Event e = tm::append_event("heartbeat");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(e.seq, 10u) << "the event comes back although it was not written";
  // A rewrite with no events leaves a single line end, not an empty or deleted file as after
  // remove_sent.
  EXPECT_EQ(read_text(file("spool.jsonl")), "\n");
  EXPECT_FALSE(fs::exists(file("spool_dropped.txt")));
  EXPECT_EQ(log_messages(),
            std::vector<std::string>{"kuyruk tavani asildi: 0 olay dusuruldu (toplam dusen 0)"});
}

} // namespace
