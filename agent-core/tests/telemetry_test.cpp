// Telemetry against a loopback stand-in of the cloud document database: the
// wire forms, the commit and its error texts, the installation and event
// documents with their masks and transforms as the database applies them,
// the send cycle's spool cases, spool files cut at random points, and the
// telemetry key kept out of every error text and log line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "agent-core/log.h"
#include "agent-core/security.h"
#include "agent-core/telemetry_commit.h"
#include "agent-core/telemetry_documents.h"
#include "agent-core/telemetry_send.h"
#include "agent-core/telemetry_spool.h"
#include "agent-core/testing/log_lines.h"
#include "agent-core/testing/loopback.h"
#include "platform/host_names.h"

namespace {

namespace fs = std::filesystem;
namespace tm = agent_core::telemetry;
using namespace std::chrono_literals;
using agent_core::testing::CloudStandIn;
using agent_core::testing::RawServer;
using agent_core::testing::ScopedSettings;
using agent_core::testing::TestCa;
using nlohmann::json;
using platform::testing::matches_shape;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

constexpr const char* kKey = "AIzaSyTEST_key-0123456789abcdefghijklmn"; // 39 characters
constexpr const char* kProject = "norvak-test";

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
      out.append(buffer, n);
    }
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
    out.pop_back();
  }
  return out;
}

class TelemetryTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(folder());
    use_origin(cloud_.origin());
  }
  void TearDown() override {
    // Whatever a test did, the key never reached a log.
    for (const auto& entry : fs::directory_iterator(folder())) {
      if (entry.path().extension() == ".log") {
        EXPECT_EQ(read_text(entry.path()).find(kKey), std::string::npos) << entry.path();
      }
    }
  }
  void use_origin(const std::string& origin, const TestCa* ca = nullptr) {
    agent_core::Settings s = agent_core::settings();
    s.telemetry_base_url = origin;
    s.telemetry_project_id = kProject;
    s.telemetry_api_key = kKey;
    s.ca_file = ca ? ca->ca_pem().string() : std::string();
    s.connect_timeout = 1000ms;
    s.commit_timeout = 1500ms;
    settings_.reset();
    settings_.emplace(s);
  }
  fs::path folder() const { return tmp_ / "com.norvak.editor"; }
  fs::path file(const char* name) const { return folder() / name; }
  std::vector<std::string> log_messages() const {
    return agent_core::testing::log_messages(file("agent.log"));
  }
  // A spool of events 1..n (spool_seq.txt says n).
  void fill_spool(uint64_t n) {
    std::string text;
    for (uint64_t s = 1; s <= n; ++s) {
      text += tm::event_to_line({s, "heartbeat", "2026-03-01T10:00:00Z", "1.0.0-rc.35"}) + "\n";
    }
    write_text(file("spool.jsonl"), text);
    write_text(file("spool_seq.txt"), std::to_string(n));
  }
  std::vector<uint64_t> spool_seqs() const {
    std::vector<uint64_t> out;
    for (const tm::Event& e : tm::read_spool()) {
      out.push_back(e.seq);
    }
    return out;
  }
  // The event documents the stand-in holds, by seq.
  std::set<uint64_t> stored_events() const {
    std::set<uint64_t> out;
    for (const auto& [name, fields] : cloud_.documents()) {
      if (name.find("/olaylar/") != std::string::npos) {
        out.insert(std::stoull(fields.at("seq").at("integerValue").get<std::string>()));
      }
    }
    return out;
  }
  std::string installation_name() const {
    return cloud_.document_prefix() + "kurulumlar_norvak/" + agent_core::machine_id();
  }

  TempDir tmp_;
  ScopedEnv xdg_{"XDG_DATA_HOME", tmp_.path().string()};
  CloudStandIn cloud_{kProject, kKey};
  std::optional<ScopedSettings> settings_;
};

TEST_F(TelemetryTest, WireForms) {
  EXPECT_EQ(tm::json_text(tm::integer_value(0)), R"({"integerValue":"0"})");
  EXPECT_EQ(tm::json_text(tm::integer_value(UINT64_MAX)),
            R"({"integerValue":"18446744073709551615"})");
  EXPECT_EQ(tm::json_text(tm::string_value("Çağrı \"x\"")), R"({"stringValue":"Çağrı \"x\""})");
  EXPECT_EQ(tm::json_text(tm::timestamp_value("dün")), R"({"timestampValue":"dün"})");
  EXPECT_EQ(tm::json_text(tm::request_time_transform("t")),
            R"({"fieldPath":"t","setToServerValue":"REQUEST_TIME"})");
  EXPECT_EQ(tm::json_text(tm::increment_transform("n", 7)),
            R"({"fieldPath":"n","increment":{"integerValue":"7"}})");
  const json write =
      tm::document_write("c/d", {{"zeta", tm::integer_value(1)}, {"alpha", tm::string_value("a")}},
                         {tm::request_time_transform("t")});
  EXPECT_EQ(tm::json_text(write),
            R"({"update":{"fields":{"alpha":{"stringValue":"a"},"zeta":{"integerValue":"1"}},)"
            R"("name":"projects/norvak-test/databases/(default)/documents/c/d"},)"
            R"("updateMask":{"fieldPaths":["zeta","alpha"]},)"
            R"("updateTransforms":[{"fieldPath":"t","setToServerValue":"REQUEST_TIME"}]})");
}

TEST_F(TelemetryTest, DocumentPaths) {
  EXPECT_EQ(tm::event_document_path("ab", 42), "kurulumlar_norvak/ab/olaylar/000000000042");
  EXPECT_EQ(tm::event_document_path("ab", 1234567890123),
            "kurulumlar_norvak/ab/olaylar/1234567890123");
  EXPECT_EQ(tm::event_document_path("ab", UINT64_MAX),
            "kurulumlar_norvak/ab/olaylar/18446744073709551615");
}

TEST_F(TelemetryTest, InstallationWrite) {
  ScopedEnv user("USER", "katip");
  const json plain = tm::installation_write(false, 0);
  const std::string id = agent_core::machine_id();
  EXPECT_EQ(plain["update"]["name"],
            "projects/norvak-test/databases/(default)/documents/kurulumlar_norvak/" + id);
  EXPECT_EQ(
      plain["updateMask"]["fieldPaths"],
      json::parse(R"(["machine_id","hostname","username","version","first_seen","last_seen"])"));
  const json& f = plain["update"]["fields"];
  EXPECT_EQ(f["machine_id"]["stringValue"], id);
  EXPECT_EQ(f["hostname"]["stringValue"], command_output("hostname")) << "the host's own name";
  EXPECT_EQ(f["username"]["stringValue"], "katip");
  EXPECT_EQ(f["version"]["stringValue"], "1.0.0-rc.36");
  const std::string first = f["first_seen"]["timestampValue"];
  EXPECT_TRUE(matches_shape(first, "####-##-##T##:##:##Z")) << first;
  EXPECT_TRUE(
      matches_shape(f["last_seen"]["timestampValue"].get<std::string>(), "####-##-##T##:##:##Z"));
  EXPECT_EQ(read_text(file("first_seen.txt")), first) << "created: 20 characters, no line end";
  EXPECT_EQ(plain["updateTransforms"],
            json::parse(R"([{"fieldPath":"last_seen_server","setToServerValue":"REQUEST_TIME"}])"));

  const json full = tm::installation_write(true, 7);
  EXPECT_EQ(full["updateTransforms"],
            json::parse(R"([{"fieldPath":"last_seen_server","setToServerValue":"REQUEST_TIME"},)"
                        R"({"fieldPath":"open_count","increment":{"integerValue":"1"}},)"
                        R"({"fieldPath":"dropped_events","increment":{"integerValue":"7"}}])"));
  EXPECT_EQ(tm::installation_write(false, 3)["updateTransforms"].size(), 2u);

  // first_seen.txt: kept with its bytes when it holds text, replaced when blank.
  write_text(file("first_seen.txt"), "2020-05-06T07:08:09Z\r\n  ");
  EXPECT_EQ(tm::installation_write(false, 0)["update"]["fields"]["first_seen"]["timestampValue"],
            "2020-05-06T07:08:09Z");
  EXPECT_EQ(read_text(file("first_seen.txt")), "2020-05-06T07:08:09Z\r\n  ");
  write_text(file("first_seen.txt"), " \n\t");
  const std::string renewed =
      tm::installation_write(false, 0)["update"]["fields"]["first_seen"]["timestampValue"];
  EXPECT_EQ(read_text(file("first_seen.txt")), renewed);
  EXPECT_EQ(renewed.size(), 20u);

  // Without USER the name is empty and stays in the mask.
  ScopedEnv no_user("USER", std::nullopt);
  const json anonymous = tm::installation_write(false, 0);
  EXPECT_EQ(anonymous["update"]["fields"]["username"]["stringValue"], "");
  EXPECT_EQ(anonymous["updateMask"]["fieldPaths"].size(), 6u);
}

TEST_F(TelemetryTest, EventWrite) {
  const json w = tm::event_write({42, "start", "2019-01-01T00:00:00Z", "0.9.0"});
  const std::string id = agent_core::machine_id();
  EXPECT_EQ(
      tm::json_text(w),
      R"({"update":{"fields":{"at":{"timestampValue":"2019-01-01T00:00:00Z"},)"
      R"("kind":{"stringValue":"start"},"machine_id":{"stringValue":")" +
          id +
          R"("},)"
          R"("seq":{"integerValue":"42"},"version":{"stringValue":"0.9.0"}},)"
          R"("name":"projects/norvak-test/databases/(default)/documents/kurulumlar_norvak/)" +
          id +
          R"(/olaylar/000000000042"},)"
          R"("updateMask":{"fieldPaths":["seq","kind","at","version","machine_id"]},)"
          R"("updateTransforms":[{"fieldPath":"server_time","setToServerValue":"REQUEST_TIME"}]})");
}

TEST_F(TelemetryTest, CommitAnswers) {
  EXPECT_TRUE(tm::commit({}));
  EXPECT_TRUE(cloud_.requests().empty()) << "an empty list sends nothing";

  auto one = [] {
    std::vector<json> w;
    w.push_back(tm::event_write({1, "start", "t", "v"}));
    return w;
  };
  ASSERT_TRUE(tm::commit(one()));
  const auto requests = cloud_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].user_agent, "norvak-agent/1.0.0-rc.36");
  EXPECT_EQ(requests[0].query_key, kKey);

  struct Case {
    int status;
    std::string body;
    std::optional<std::string> error;
  };
  std::string cedillas;
  for (int i = 0; i < 200; ++i) {
    cedillas += "ç";
  }
  std::string first160;
  for (int i = 0; i < 160; ++i) {
    first160 += "ç";
  }
  const std::vector<Case> cases = {
      {204, "", std::nullopt},
      {200, "gövde okunmaz", std::nullopt},
      {404, "bulunamadı", "HTTP 404 bulunamadı"},
      {404, std::string(300, 'x'), "HTTP 404 " + std::string(160, 'x')},
      {400, cedillas, "HTTP 400 " + first160},
      {503, std::string(1 << 20, 'y'), "HTTP 503 " + std::string(160, 'y')},
  };
  for (const Case& c : cases) {
    cloud_.set_policy([&](std::size_t) -> std::optional<CloudStandIn::Refusal> {
      if (c.status >= 200 && c.status < 300) {
        return std::nullopt;
      }
      return CloudStandIn::Refusal{c.status, c.body};
    });
    auto r = tm::commit(one());
    if (c.error) {
      ASSERT_FALSE(r) << c.status;
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
  EXPECT_EQ(cases[4].error->size(), 9 + 320u) << "160 two-byte characters";
}

TEST_F(TelemetryTest, CommitFailuresHoldNoKey) {
  // A 500 whose body is cut by the connection: read as empty.
  RawServer broken(RawServer::Mode::broken_500);
  use_origin(broken.origin());
  std::vector<json> w;
  w.push_back(tm::event_write({1, "start", "t", "v"}));
  auto r = tm::commit(w);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 500 ");

  // A refusal that echoes the key back.
  use_origin(cloud_.origin());
  agent_core::Settings wrong = agent_core::settings();
  wrong.telemetry_api_key = std::string(kKey) + "X";
  {
    ScopedSettings s(wrong);
    r = tm::commit(w);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("HTTP 403 ")) << r.error();
    EXPECT_EQ(r.error().find(wrong.telemetry_api_key), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("***"), std::string::npos) << r.error();
  }

  // Nobody listening, and nobody answering in time.
  int port = 0;
  {
    RawServer closed(RawServer::Mode::silent);
    port = std::stoi(closed.origin().substr(closed.origin().rfind(':') + 1));
  }
  RawServer silent(RawServer::Mode::silent);
  agent_core::Settings quick = agent_core::settings();
  quick.commit_timeout = 300ms;
  for (const std::string& origin : {"http://127.0.0.1:" + std::to_string(port), silent.origin()}) {
    use_origin(origin);
    quick.telemetry_base_url = origin;
    ScopedSettings short_wait(quick);
    const auto start = std::chrono::steady_clock::now();
    r = tm::commit(w);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(r.error().find(kKey), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("key="), std::string::npos) << r.error();
    if (origin != silent.origin()) {
      tm::record_and_send("heartbeat", false); // its failures land in agent.log
    }
  }
  for (const std::string& m : log_messages()) {
    EXPECT_EQ(m.find("key="), std::string::npos) << m;
  }
}

TEST_F(TelemetryTest, CommitOverHttps) {
  TestCa ca;
  CloudStandIn secure(kProject, kKey, &ca);
  use_origin(secure.origin(), &ca);
  std::vector<json> w;
  w.push_back(tm::event_write({5, "start", "t", "v"}));
  auto r = tm::commit(w);
  EXPECT_TRUE(r) << r.error();
  EXPECT_EQ(secure.requests().size(), 1u);
}

TEST_F(TelemetryTest, EmptySpoolAndTheDatabaseCounters) {
  tm::record_and_send("start", true);
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"telemetri ozet (start) OK, seq=1",
                                                      "kuyruktan 1 olay gonderildi"}));
  EXPECT_FALSE(fs::exists(file("spool.jsonl")));
  EXPECT_EQ(read_text(file("spool_dropped.txt")), "0");
  EXPECT_EQ(stored_events(), (std::set<uint64_t>{1}));

  write_text(file("spool_dropped.txt"), "4");
  tm::record_and_send("heartbeat", false);
  tm::record_and_send("heartbeat", false);
  const json inst = cloud_.documents().at(installation_name());
  EXPECT_EQ(inst["open_count"]["integerValue"], "1") << "only the first cycle counts";
  EXPECT_EQ(inst["dropped_events"]["integerValue"], "4") << "reported once, then subtracted";
  EXPECT_TRUE(inst.contains("last_seen_server"));
  EXPECT_EQ(inst["version"]["stringValue"], "1.0.0-rc.36");
  EXPECT_EQ(read_text(file("spool_dropped.txt")), "0");
  EXPECT_EQ(stored_events(), (std::set<uint64_t>{1, 2, 3}));
  const json event = cloud_.documents().at(installation_name() + "/olaylar/000000000002");
  EXPECT_EQ(event["kind"]["stringValue"], "heartbeat");
  EXPECT_TRUE(event.contains("server_time"));

  // The counter survives a write that does not name it.
  tm::record_and_send("start", true);
  EXPECT_EQ(cloud_.documents().at(installation_name())["open_count"]["integerValue"], "2");
  EXPECT_EQ(cloud_.documents().at(installation_name())["dropped_events"]["integerValue"], "4");
}

TEST_F(TelemetryTest, BatchesOf250And1500) {
  fill_spool(249);
  tm::record_and_send("heartbeat", false);
  EXPECT_EQ(log_messages().back(), "kuyruktan 250 olay gonderildi");
  EXPECT_FALSE(fs::exists(file("spool.jsonl")));
  auto requests = cloud_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].body["writes"].size(), 100u);
  EXPECT_EQ(requests[2].body["writes"].size(), 100u);
  EXPECT_EQ(requests[3].body["writes"].size(), 50u);
  EXPECT_EQ(stored_events().size(), 250u);

  fs::remove(file("agent.log"));
  fill_spool(1499);
  tm::record_and_send("heartbeat", false);
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"telemetri ozet (heartbeat) OK, seq=1500",
                                                      "kuyruktan 1000 olay gonderildi"}));
  const std::vector<uint64_t> left = spool_seqs();
  ASSERT_EQ(left.size(), 500u);
  EXPECT_EQ(left.front(), 1001u);
  EXPECT_EQ(left.back(), 1500u) << "the newest last";
  EXPECT_EQ(cloud_.requests().size(), 4u + 11u) << "one installation commit and ten batches";
}

TEST_F(TelemetryTest, DatabaseUnreachable) {
  int port = 0;
  {
    RawServer closed(RawServer::Mode::silent);
    port = std::stoi(closed.origin().substr(closed.origin().rfind(':') + 1));
  }
  use_origin("http://127.0.0.1:" + std::to_string(port));
  fill_spool(5);
  write_text(file("spool_dropped.txt"), "3");
  tm::record_and_send("heartbeat", false);
  const auto lines = log_messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("telemetri ozet (heartbeat) HATA: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("kuyruk gonderilemedi (6 olay bekliyor): ")) << lines[1];
  EXPECT_EQ(read_text(file("spool_dropped.txt")), "3");
  EXPECT_EQ(spool_seqs().size(), 6u);
}

TEST_F(TelemetryTest, SecondBatchFails) {
  fill_spool(249);
  cloud_.set_policy([](std::size_t n) -> std::optional<CloudStandIn::Refusal> {
    if (n == 2) {
      return CloudStandIn::Refusal{503, "meşgul"};
    }
    return std::nullopt;
  });
  tm::record_and_send("heartbeat", false);
  EXPECT_EQ(log_messages(),
            (std::vector<std::string>{"telemetri ozet (heartbeat) OK, seq=250",
                                      "kuyruk gonderilemedi (150 olay bekliyor): HTTP 503 meşgul",
                                      "kuyruktan 100 olay gonderildi"}));
  const std::vector<uint64_t> left = spool_seqs();
  ASSERT_EQ(left.size(), 150u);
  EXPECT_EQ(left.front(), 101u);
}

TEST_F(TelemetryTest, SameSeqTwiceLeavesTogether) {
  std::string text;
  for (uint64_t s : {7u, 8u, 7u}) {
    text += tm::event_to_line({s, "heartbeat", "2026-03-01T10:00:00Z", "1.0.0-rc.35"}) + "\n";
  }
  write_text(file("spool.jsonl"), text);
  write_text(file("spool_seq.txt"), "8");
  tm::record_and_send("heartbeat", false);
  EXPECT_EQ(log_messages().back(), "kuyruktan 4 olay gonderildi");
  EXPECT_FALSE(fs::exists(file("spool.jsonl")));
}

// A spool cut at a random byte (a crash in the middle of a write, a full
// disk): the cycle sends every event whose line survived whole, and the
// event it records, and leaves nothing behind.
TEST_F(TelemetryTest, SpoolCutAtRandomPoints) {
  std::string text;
  std::vector<std::size_t> ends; // where each event's JSON ends
  for (uint64_t s = 1; s <= 30; ++s) {
    const std::string kind = s % 3 == 0 ? "başlangıç" : "heartbeat";
    text += tm::event_to_line({s, kind, "2026-03-01T10:00:00Z", "1.0.0-rc.35"});
    ends.push_back(text.size());
    text += s % 5 == 0 ? "\r\n" : "\n";
  }
  std::mt19937 random(20260301);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t cut = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::error_code ec;
    fs::remove_all(folder(), ec);
    fs::create_directories(folder());
    write_text(file("spool.jsonl"), text.substr(0, cut));
    write_text(file("spool_seq.txt"), "30");
    const std::size_t before = cloud_.request_count();
    tm::record_and_send("heartbeat", false);

    std::set<uint64_t> want = {31};
    for (uint64_t s = 1; s <= 30; ++s) {
      if (ends[s - 1] <= cut) {
        want.insert(s);
      }
    }
    std::set<uint64_t> sent;
    for (const auto& request : cloud_.requests(before)) {
      for (const auto& write : request.body["writes"]) {
        const json& fields = write["update"]["fields"];
        if (fields.contains("seq")) {
          sent.insert(std::stoull(fields["seq"]["integerValue"].get<std::string>()));
        }
      }
    }
    ASSERT_EQ(sent, want);
    EXPECT_FALSE(fs::exists(file("spool.jsonl")));
  }
}

} // namespace
