// The dispatcher's conventions, table by table: every declared type against
// good and bad JSON values, missing and extra keys, payloads that are not
// objects or are raw bodies, unknown names, the exact error texts, the
// three execution modes with every call answered once, and the rule that
// the arguments of a command carrying a secret are never traced, named in
// an error or left in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/ipc/command_table.h"
#include "app/ipc/dispatcher.h"
#include "app/ipc/runtime.h"
#include "app/services/app_state.h"
#include "platform/testing/temp_env.h"

namespace {

using namespace norvak_app::ipc;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

// Member order matters: host is built from state and runtime, so both must come before it, and
// destruction in reverse order takes host down first. Each test that makes its own Harness starts
// from a fresh state and runtime.
struct Harness {
  norvak_app::AppState state{snapshot::fontset::FontSet()};
  norvak_app::Runtime runtime{4, 8};
  Host host{state, runtime, nullptr, false};

  // Runs `spec` with a JSON payload text (or a raw body) and waits for the answer.
  Answer call(const CommandSpec& spec, Payload payload) {
    // The promise is a local captured by reference, which works because done.get() below holds
    // this frame until the answer has arrived. A call that got no answer would hang here instead
    // of failing, and a second answer while the promise is alive would throw from set_value.
    std::promise<Answer> answered;
    auto done = answered.get_future();
    Call c{std::string(spec.name), std::move(payload), nullptr,
           [&answered](Answer a) { answered.set_value(std::move(a)); }};
    dispatch_call(host, c, spec);
    // This wait lets one helper serve all three modes: a sync call has already answered by now,
    // while a runtime or blocking call is still owed by another thread.
    return done.get();
  }
  Answer call_json(const CommandSpec& spec, std::string_view json) {
    // A text that does not parse throws from value() and never reaches the dispatcher, so cases
    // passed here must be well-formed JSON even when their shape is wrong for the command.
    return call(spec, Payload{parse_payload(json).value()});
  }
};

// Flattens an answer to one string so that a single comparison checks both its kind and its text.
// Byte answers show only their length, so a test that cares about the content has to compare
// a.bytes itself.
std::string shown(const Answer& a) {
  switch (a.kind) {
  case Answer::Kind::json:
    return "ok " + a.text;
  case Answer::Kind::bytes:
    return "bytes " + std::to_string(a.bytes.size());
  case Answer::Kind::error:
    return "error " + a.text;
  }
  return "?";
}

// A one-argument command of each type whose body answers what it decoded.
template <typename T> CommandSpec echo(ArgDecl decl) {
  return {.name = "echo_value", .mode = Mode::sync, .args = {decl}, .body = body([](T value) {
                                                                      return value;
                                                                    })};
}

// Both members are bare pointers, so only literals belong here. A string built by bad() would be
// gone before the comparison, which is why the tables using this type spell out their error texts
// in full.
struct DecodeCase {
  const char* payload;
  const char* expected;
};

// One harness serves the whole list, and a mismatch prints the payload that caused it and moves on
// to the next case.
void check_cases(const CommandSpec& spec, std::initializer_list<DecodeCase> cases) {
  Harness h;
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(shown(h.call_json(spec, c.payload)), c.expected) << c.payload;
  }
}

// This prefix holds for specs made by echo() with an argument named v; another command or key name
// needs its own text.
constexpr const char* kArgs = "error invalid args `v` for command `echo_value`: ";

std::string bad(std::string detail) {
  return kArgs + detail;
}

// No value is coerced to text: 5, true and null are each refused with their JSON type named.
// Scalars are quoted in the error, while sequences and maps are named by type alone. An empty
// string is a value, not a missing one, and keys match by exact case, so "V" leaves v missing.
TEST(Decoding, Text) {
  const auto spec = echo<std::string>(decl::text("v"));
  Harness h;
  // The expected side is a std::string because bad() returns a temporary that the table has to
  // own.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"v":"Dava dilekçesi"})", "ok \"Dava dilekçesi\""},
      {R"({"v":""})", "ok \"\""},
      {R"({"v":5})", bad("invalid type: integer `5`, expected a string")},
      {R"({"v":-5})", bad("invalid type: integer `-5`, expected a string")},
      {R"({"v":1.5})", bad("invalid type: floating point `1.5`, expected a string")},
      {R"({"v":true})", bad("invalid type: boolean `true`, expected a string")},
      {R"({"v":null})", bad("invalid type: null, expected a string")},
      {R"({"v":["a"]})", bad("invalid type: sequence, expected a string")},
      {R"({"v":{"a":1}})", bad("invalid type: map, expected a string")},
      {R"({})", bad("command echo_value missing required key v")},
      {R"({"V":"x"})", bad("command echo_value missing required key v")},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(shown(h.call_json(spec, payload)), expected) << payload;
  }
}

TEST(Decoding, Boolean) {
  const auto spec = echo<bool>(decl::boolean("v"));
  Harness h;
  // Neither 1 nor the string "true" passes as a boolean, and null is a type error because the
  // argument is not optional.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"v":true})", "ok true"},
      {R"({"v":false})", "ok false"},
      {R"({"v":1})", bad("invalid type: integer `1`, expected a boolean")},
      {R"({"v":"true"})", bad("invalid type: string \"true\", expected a boolean")},
      {R"({"v":null})", bad("invalid type: null, expected a boolean")},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(shown(h.call_json(spec, payload)), expected) << payload;
  }
}

// The largest value, 2^64 - 1 = 18446744073709551615, must come back digit for digit, which a trip
// through a double would not allow. How a number is written decides its type: 1.0 and 1e2 are
// whole numbers but are read as floating point and refused. A negative integer has an acceptable
// type but a bad value, so its text starts with "invalid value" and not "invalid type".
TEST(Decoding, Unsigned64IsExact) {
  const auto spec = echo<uint64_t>(decl::u64("v"));
  Harness h;
  const std::pair<const char*, std::string> cases[] = {
      {R"({"v":0})", "ok 0"},
      {R"({"v":-0})", "ok 0"},
      {R"({"v":18446744073709551615})", "ok 18446744073709551615"},
      // One more does not fit an integer: the reader keeps it as a number
      // with a fraction, which no integer type takes.
      {R"({"v":18446744073709551616})",
       bad("invalid type: floating point `18446744073709551616.0`, expected u64")},
      {R"({"v":-1})", bad("invalid value: integer `-1`, expected u64")},
      {R"({"v":1.5})", bad("invalid type: floating point `1.5`, expected u64")},
      {R"({"v":1.0})", bad("invalid type: floating point `1.0`, expected u64")},
      {R"({"v":1e2})", bad("invalid type: floating point `100.0`, expected u64")},
      {R"({"v":"7"})", bad("invalid type: string \"7\", expected u64")},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(shown(h.call_json(spec, payload)), expected) << payload;
  }
}

TEST(Decoding, Unsigned32AndSigned64Ranges) {
  // The pair of cases sits on the edge: 2^32 - 1 = 4294967295 fits and the next integer does not.
  // The wider number is still an integer to the reader, so it fails on range and not on type.
  check_cases(echo<uint32_t>(decl::u32("v")),
              {
                  {R"({"v":4294967295})", "ok 4294967295"},
                  {R"({"v":4294967296})",
                   "error invalid args `v` for command `echo_value`: invalid value: integer "
                   "`4294967296`, expected u32"},
                  {R"({"v":-1})", "error invalid args `v` for command `echo_value`: invalid "
                                  "value: integer `-1`, expected u32"},
              });
  // 9223372036854775808 is 2^63, one past the largest int64_t. It still fits an unsigned 64-bit
  // integer, so it is reported as an integer out of range and not as a floating point number.
  check_cases(echo<int64_t>(decl::i64("v")),
              {
                  {R"({"v":-9223372036854775808})", "ok -9223372036854775808"},
                  {R"({"v":9223372036854775807})", "ok 9223372036854775807"},
                  {R"({"v":9223372036854775808})",
                   "error invalid args `v` for command `echo_value`: invalid value: integer "
                   "`9223372036854775808`, expected i64"},
                  {R"({"v":-2.5})", "error invalid args `v` for command `echo_value`: invalid "
                                    "type: floating point `-2.5`, expected i64"},
              });
}

TEST(Decoding, FloatNarrowsAnyNumberTo32Bits) {
  // Integers are accepted here, unlike the reverse direction, and come back with a fraction: 12
  // becomes 12.0. 16777217 is 2^24 + 1, which 32 bits cannot hold exactly, so it rounds to
  // 16777216.0. Precision loss and overflow are not errors; only a value that is no number is.
  check_cases(echo<float>(decl::f32("v")),
              {
                  {R"({"v":12})", "ok 12.0"},
                  {R"({"v":-3})", "ok -3.0"},
                  {R"({"v":0.1})", "ok 0.1"},
                  // A double's digits come back as the nearest float's shortest form.
                  {R"({"v":333.33333333333333})", "ok 333.33334"},
                  {R"({"v":16777217})", "ok 16777216.0"},
                  // Beyond the float range the value is infinite, written null.
                  {R"({"v":1e39})", "ok null"},
                  {R"({"v":"1"})", "error invalid args `v` for command `echo_value`: invalid "
                                   "type: string \"1\", expected f32"},
              });
}

TEST(Decoding, OptionalAbsentOrNullIsNone) {
  // Absence covers three situations: no key, a null value, and a payload such as [1,2] or "v" that
  // has no keys to look in. A value that is present must still have the right type, so "7" fails,
  // and the error names u32 without mentioning that the argument is optional.
  check_cases(echo<std::optional<uint32_t>>(decl::opt_u32("v")),
              {
                  {R"({})", "ok null"},
                  {R"({"v":null})", "ok null"},
                  {R"({"v":7})", "ok 7"},
                  {R"({"v":"7"})", "error invalid args `v` for command `echo_value`: invalid "
                                   "type: string \"7\", expected u32"},
                  {R"([1,2])", "ok null"},
                  {R"("v")", "ok null"},
              });
  check_cases(echo<std::optional<std::string>>(decl::opt_text("v")),
              {{R"({"v":"a"})", "ok \"a\""}, {R"(null)", "ok null"}});
}

TEST(Decoding, Lists) {
  // One bad element fails the whole list. The error describes that element, here the 5, and names
  // the argument but not the position. When the value is no array at all, the expected type
  // becomes "a sequence".
  check_cases(echo<std::vector<std::string>>(decl::texts("v")),
              {
                  {R"({"v":["a","ş"]})", R"(ok ["a","ş"])"},
                  {R"({"v":[]})", "ok []"},
                  {R"({"v":["a",5]})", "error invalid args `v` for command `echo_value`: "
                                       "invalid type: integer `5`, expected a string"},
                  {R"({"v":"a"})", "error invalid args `v` for command `echo_value`: invalid "
                                   "type: string \"a\", expected a sequence"},
              });
  // A byte list travels as a JSON array of numbers in both directions, unlike RawBytes, which
  // answers with the bytes kind. Each element has to fit 0 to 255, so 256 and -1 fail on value and
  // 1.5 fails on type.
  check_cases(echo<std::vector<uint8_t>>(decl::bytes("v")),
              {
                  {R"({"v":[0,80,255]})", "ok [0,80,255]"},
                  {R"({"v":[256]})", "error invalid args `v` for command `echo_value`: invalid "
                                     "value: integer `256`, expected u8"},
                  {R"({"v":[-1]})", "error invalid args `v` for command `echo_value`: invalid "
                                    "value: integer `-1`, expected u8"},
                  {R"({"v":[1.5]})", "error invalid args `v` for command `echo_value`: invalid "
                                     "type: floating point `1.5`, expected u8"},
              });
  // Elements keep the same limit as a single u32: 4294967295 passes and 4294967296 is refused.
  check_cases(echo<std::vector<uint32_t>>(decl::u32s("v")),
              {
                  {R"({"v":[1,4294967295]})", "ok [1,4294967295]"},
                  {R"({"v":[4294967296]})", "error invalid args `v` for command `echo_value`: "
                                            "invalid value: integer `4294967296`, expected u32"},
              });
}

// Two arguments: the first failure ends the call, the body never runs, keys
// the command does not declare are ignored, and a payload that is no object
// has no keys at all.
TEST(Decoding, FirstFailureEndsTheCallAndExtraKeysAreIgnored) {
  // Counts body runs, so the test can tell a call refused during decoding from one that ran the
  // body and then failed. It is declared before the harness and therefore outlives the runtime.
  std::atomic<int> ran{0};
  const CommandSpec spec{.name = "two_args",
                         .mode = Mode::sync,
                         .args = {decl::u64("id"), decl::text("dir")},
                         .body = body([&ran](uint64_t id, const std::string& dir) {
                           ++ran;
                           return std::to_string(id) + dir;
                         })};
  Harness h;
  const std::pair<const char*, std::string> cases[] = {
      {R"({"id":1,"dir":"sol","extra":[1,2]})", "ok \"1sol\""},
      {R"({"id":1.5,"dir":7})", "error invalid args `id` for command `two_args`: invalid type: "
                                "floating point `1.5`, expected u64"},
      {R"({"id":1})", "error invalid args `dir` for command `two_args`: command two_args missing "
                      "required key dir"},
      {R"([1,"sol"])", "error invalid args `id` for command `two_args`: command two_args missing "
                       "required key id"},
      {R"(42)", "error invalid args `id` for command `two_args`: command two_args missing "
                "required key id"},
      {R"(null)", "error invalid args `id` for command `two_args`: command two_args missing "
                  "required key id"},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(shown(h.call_json(spec, payload)), expected) << payload;
  }
  // Of the cases above only the first decodes completely, so one run is the right total.
  EXPECT_EQ(ran.load(), 1);
  // A bytes payload has no keys either, but it gets its own wording, so a caller that sent the
  // wrong kind of body is not told that a key is missing. The counter stays at 1 afterwards.
  EXPECT_EQ(shown(h.call(spec, Payload{std::vector<uint8_t>{1, 2, 3}})),
            "error invalid args `id` for command `two_args`: command two_args expected a value "
            "for key id but the IPC call used a bytes payload");
  EXPECT_EQ(ran.load(), 1);
}

// With nothing declared there is no key to look up, so an array, a string, an object with unknown
// keys and even raw bytes all reach the body.
TEST(Decoding, ACommandWithoutArgumentsTakesAnyPayload) {
  const CommandSpec spec{
      .name = "no_args", .mode = Mode::sync, .args = {}, .body = body([] { return true; })};
  Harness h;
  for (const char* payload : {"{}", "null", "[1]", "\"x\"", R"({"a":1})"}) {
    EXPECT_EQ(shown(h.call_json(spec, payload)), "ok true") << payload;
  }
  EXPECT_EQ(shown(h.call(spec, Payload{std::vector<uint8_t>{9}})), "ok true");
}

TEST(Answers, ValuesOptionalsAndBytes) {
  Harness h;
  // An empty optional is a successful answer of null, not an error. The same text comes from a
  // command that returns no value, as the next spec shows, so a caller cannot tell the two apart.
  const CommandSpec none{.name = "none_back",
                         .mode = Mode::sync,
                         .body = body([]() -> std::optional<std::string> { return {}; })};
  const CommandSpec acts{.name = "only_acts",
                         .mode = Mode::sync,
                         .body = body([]() -> std::expected<void, std::string> { return {}; })};
  const CommandSpec raw{
      .name = "raw_back", .mode = Mode::sync, .body = body([] {
                                                return RawBytes{{0x50, 0x4B, 3, 4}};
                                              })};
  // The error side of std::expected becomes the rejection text as it stands, without the command
  // name or any prefix.
  const CommandSpec fails{
      .name = "fails_now",
      .mode = Mode::sync,
      .body = body([]() -> std::expected<int, std::string> { return std::unexpected("olmadı"); })};
  // The byte 0xFF cannot occur in valid UTF-8, so the body succeeds and the failure comes later,
  // when its result is written as JSON.
  const CommandSpec bad_text{
      .name = "bad_utf8", .mode = Mode::sync, .body = body([] { return std::string("\xFF"); })};
  EXPECT_EQ(shown(h.call_json(none, "{}")), "ok null");
  EXPECT_EQ(shown(h.call_json(acts, "{}")), "ok null");
  const Answer bytes = h.call_json(raw, "{}");
  ASSERT_EQ(bytes.kind, Answer::Kind::bytes);
  // The content is compared here because shown() would report only "bytes 4".
  EXPECT_EQ(bytes.bytes, (std::vector<uint8_t>{0x50, 0x4B, 3, 4}));
  EXPECT_EQ(shown(h.call_json(fails, "{}")), "error olmadı");
  // A value the JSON writer cannot write rejects the call with its text.
  const Answer writer = h.call_json(bad_text, "{}");
  ASSERT_EQ(writer.kind, Answer::Kind::error);
  // Only a fragment is checked, since the rest of the message is the JSON writer's own wording.
  EXPECT_NE(writer.text.find("invalid UTF-8"), std::string::npos) << writer.text;
}

TEST(Lookup, OnlyExactNamesOfBuiltRowsAreHandled) {
  Harness h;
  // Reports whether the dispatcher took the call, not how the call went. The answer callback
  // captures nothing, so it can still run after this lambda has returned.
  const auto handled = [&](std::string name) {
    Call c{name, Payload{Json::object()}, nullptr, [](Answer) {}};
    return invoke_dispatcher(h.host, c);
  };
  EXPECT_TRUE(handled("wasm_font_list"));
  // Near misses differ from a real name by letter case or by a space at either end. Each must be
  // refused, which shows that names are neither trimmed nor folded before lookup.
  for (const char* name : {"WASM_FONT_LIST", "wasm_font_list ", " wasm_font_list", "wasm_Font_list",
                           "doc_Undo", "", "a", "nosuch_command_but_long_enough_to_pass_26"}) {
    EXPECT_FALSE(handled(name)) << name;
  }
  // Every row of the table has its body now; the exact name is handled.
  EXPECT_NE(find_command("doc_undo"), nullptr);
  EXPECT_TRUE(handled("doc_undo"));
  // The text repeats the name as it was asked for, wrong case included.
  EXPECT_EQ(not_found_text("doc_Undo"), "Command doc_Undo not found");
}

TEST(Table, IsCompleteAndConsistent) {
  // The count is fixed on purpose as a tripwire: adding or removing a command means changing this
  // number too.
  EXPECT_EQ(command_table().size(), 114u);
  // Comparing with an empty list, instead of checking a count, makes a failure print the problems
  // themselves.
  EXPECT_EQ(command_table_problems(), std::vector<std::string>{});
  const std::pair<const char*, Mode> modes[] = {
      {"file_exists", Mode::blocking},        {"file_identity", Mode::blocking},
      {"locate_renamed", Mode::blocking},     {"check_update_now", Mode::blocking},
      {"recent_thumb", Mode::runtime},        {"print_with_settings", Mode::runtime},
      {"render_page_preview", Mode::runtime}, {"read_file_bytes", Mode::sync},
  };
  for (const auto& [name, mode] : modes) {
    // The assertion stops the test before the next line would follow a null pointer for a name
    // that is not in the table.
    ASSERT_NE(find_command(name), nullptr) << name;
    EXPECT_EQ(find_command(name)->mode, mode) << name;
  }
  EXPECT_TRUE(find_command("sign_udf_file")->secret);
  // Taken with the check above, a count of one means sign_udf_file is the sole command marked
  // secret. Marking another one has to be reflected here.
  EXPECT_EQ(std::count_if(command_table().begin(), command_table().end(),
                          [](const CommandSpec& s) { return s.secret; }),
            1);
  // The raw-body commands take the request body and no key.
  for (const char* name : {"save_udf_bytes", "autosave", "stash_doc"}) {
    EXPECT_TRUE(find_command(name)->body.raw_body) << name;
  }
}

// ---- Execution modes ----

TEST(Modes, SyncAnswersBeforeReturningAsyncLaterOnAPoolThread) {
  Harness h;
  const auto caller = std::this_thread::get_id();
  // Written by the body and read by the test without a lock. For the pooled modes the promise and
  // future in Harness::call order the two: the write comes before the answer, and the read comes
  // after get().
  std::thread::id where;
  const auto spec_for = [&where](Mode mode) {
    return CommandSpec{.name = "where_run", .mode = mode, .body = body([&where] {
                                                            where = std::this_thread::get_id();
                                                            return true;
                                                          })};
  };
  const CommandSpec sync = spec_for(Mode::sync);
  // A plain flag is enough because the sync body and its callback must both finish inside
  // dispatch_call, on this thread. Harness::call would hide that, since it waits for an answer
  // however late it comes.
  bool answered = false;
  Call c{"where_run", Payload{Json::object()}, nullptr, [&answered](Answer) { answered = true; }};
  dispatch_call(h.host, c, sync);
  EXPECT_TRUE(answered);
  EXPECT_EQ(where, caller);
  for (Mode mode : {Mode::runtime, Mode::blocking}) {
    const CommandSpec spec = spec_for(mode);
    EXPECT_EQ(shown(h.call_json(spec, "{}")), "ok true");
    // After the sync part, where still holds the caller's id, so the first round fails here if the
    // body did not run on another thread.
    EXPECT_NE(where, caller);
  }
}

TEST(Modes, AFailingBodyIsAnsweredOnceWithItsPanicTextOrFallback) {
  Harness h;
  // Builds a command whose body throws once its argument has decoded, so the same failure can be
  // sent through each mode with and without a fallback answer.
  const auto thrower = [](Mode mode, std::optional<std::string_view> fallback) {
    return CommandSpec{.name = "throws_up",
                       .mode = mode,
                       .args = {decl::text("path")},
                       .body = body([](const std::string& path) -> bool {
                         throw std::runtime_error("çöktü " + path);
                       }),
                       .panic_answer = fallback};
  };
  // The counter is not tied to this harness, so the test compares it before and after instead of
  // expecting zero.
  const uint64_t dropped = dropped_answers();
  // The exception's own text, "çöktü a", does not reach the caller. The answer is a fixed sentence
  // with the command name in it, the same for sync and runtime.
  EXPECT_EQ(shown(h.call_json(thrower(Mode::sync, std::nullopt), R"({"path":"a"})")),
            "error komut beklenmedik bir hatayla durdu (throws_up)");
  EXPECT_EQ(shown(h.call_json(thrower(Mode::runtime, std::nullopt), R"({"path":"a"})")),
            "error komut beklenmedik bir hatayla durdu (throws_up)");
  // The fallback is JSON text sent as a success: "false" arrives as "ok false", so the caller sees
  // an ordinary answer and not an error.
  EXPECT_EQ(shown(h.call_json(thrower(Mode::blocking, "false"), R"({"path":"a"})")), "ok false");
  // The fallback is for a body that fails, not for arguments that do.
  EXPECT_EQ(shown(h.call_json(thrower(Mode::blocking, "false"), R"({})")),
            "error invalid args `path` for command `throws_up`: command throws_up missing "
            "required key path");
  EXPECT_EQ(dropped_answers(), dropped);
}

// The state, the promise and the spec are declared outside the inner block because the queued call
// may run while the runtime is being destroyed, and it needs all three.
TEST(Modes, ACallLeftInAQueueAtShutdownIsStillAnswered) {
  norvak_app::AppState state{snapshot::fontset::FontSet()};
  std::promise<Answer> answered;
  auto done = answered.get_future();
  const CommandSpec spec{
      .name = "late_call", .mode = Mode::runtime, .body = body([] { return 1; })};
  {
    norvak_app::Runtime runtime{1, 1};
    Host host{state, runtime, nullptr, false};
    // The only worker is held until the runtime goes; the call waits behind it.
    std::promise<void> release;
    auto held = release.get_future().share();
    // The job holds its own copy of the shared future, so it does not depend on the locals of this
    // block, which are destroyed before the runtime.
    runtime.workers.post([held] { held.wait(); });
    Call c{"late_call", Payload{Json::object()}, nullptr,
           [&answered](Answer a) { answered.set_value(std::move(a)); }};
    dispatch_call(host, c, spec);
    // From here the worker is free, but the block ends at once. The call may run before or during
    // the runtime's destruction, and it must be answered in both cases.
    release.set_value();
  }
  // The promise is still alive in this scope, so a runtime that threw its queue away would make
  // this wait hang instead of reporting a broken promise.
  EXPECT_EQ(shown(done.get()), "ok 1");
}

// Two blocking calls in flight while synchronous ones are served in turn:
// both answer, in either order, and nothing waits on anything else.
TEST(Modes, BlockingCallsDoNotHoldSynchronousOnes) {
  Harness h;
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  bool release = false;
  const CommandSpec slow{
      .name = "slow_check", .mode = Mode::blocking, .body = body([&] {
                                                      // The lock covers both the count and the wait, and
                                                      // waiting gives it up, so the second call can enter
                                                      // while the first is parked. The predicate handles
                                                      // spurious wakeups and a release set before the wait
                                                      // begins.
                                                      std::unique_lock lock(m);
                                                      ++started;
                                                      cv.notify_all();
                                                      cv.wait(lock, [&] { return release; });
                                                      return true;
                                                    })};
  const CommandSpec quick{.name = "quick_sync", .mode = Mode::sync, .body = body([] { return 7; })};
  std::promise<Answer> a1, a2;
  Call c1{"slow_check", Payload{Json::object()}, nullptr,
          [&a1](Answer a) { a1.set_value(std::move(a)); }};
  Call c2{"slow_check", Payload{Json::object()}, nullptr,
          [&a2](Answer a) { a2.set_value(std::move(a)); }};
  dispatch_call(h.host, c1, slow);
  dispatch_call(h.host, c2, slow);
  {
    std::unique_lock lock(m);
    // Reaching 2 proves that both bodies run at the same time, each on its own thread. The time
    // limit turns a pool that runs them one after the other into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; }));
  }
  // Both slow bodies are still parked at this point because release is false, so an answer here
  // cannot have waited for either of them.
  EXPECT_EQ(shown(h.call_json(quick, "{}")), "ok 7");
  {
    std::lock_guard lock(m);
    // Set under the mutex so that a body between testing its predicate and going to sleep cannot
    // miss the notification.
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(shown(a1.get_future().get()), "ok true");
  EXPECT_EQ(shown(a2.get_future().get()), "ok true");
}

// ---- Secrets ----

TEST(Secrets, NoValueInErrorsNoTraceOfTheArgumentsAndTheCopiesWiped) {
  TempDir dir;
  // The variable must be set before the harness is built and before any call is traced, so that
  // the log lands in the temporary directory from which it is read back below.
  ScopedEnv data("XDG_DATA_HOME", dir.path().string());
  Harness h;
  h.host.trace_calls = true;
  const std::string pin = "493817";
  std::string seen_pin;
  const CommandSpec secret{.name = "with_secret",
                           .mode = Mode::sync,
                           .args = {decl::text("pin"), decl::u64("slot")},
                           .body = body([&](std::string& p, uint64_t) {
                             seen_pin = p;
                             return std::string("tamam");
                           }),
                           .secret = true};
  const CommandSpec open{.name = "no_secret",
                         .mode = Mode::sync,
                         .args = {decl::text("pin")},
                         .body = body([](const std::string&) { return 0; })};
  // A mistyped argument of a secret command names no value.
  EXPECT_EQ(shown(h.call_json(secret, R"({"pin":493817,"slot":0})")),
            "error invalid args `pin` for command `with_secret`: invalid type: integer, expected "
            "a string");
  // The rule covers the whole command: slot is not the sensitive argument, yet its value is left
  // out as well.
  EXPECT_EQ(shown(h.call_json(secret, R"({"pin":"493817","slot":"0"})")),
            "error invalid args `slot` for command `with_secret`: invalid type: string, "
            "expected u64");
  EXPECT_EQ(shown(h.call_json(secret, R"({"pin":"493817","slot":2})")), "ok \"tamam\"");
  EXPECT_EQ(seen_pin, pin); // the body got it
  // Traced with its payload, a command without the flag shows what it got.
  EXPECT_EQ(shown(h.call_json(open, R"({"pin":"acik-deger"})")), "ok 0");
  const std::string log =
      platform::testing::read_text(dir.path() / "com.norvak.editor" / "norvak.log");
  // The call itself is still recorded by name, with a fixed note standing where the arguments
  // would be.
  EXPECT_NE(log.find("ipc with_secret (gizli bağımsız değişkenler)"), std::string::npos) << log;
  // This check gives the next one its weight: it proves that payloads do get written to this log,
  // so the missing PIN is not merely the result of tracing being off.
  EXPECT_NE(log.find("acik-deger"), std::string::npos) << log;
  // Searching for the bare digits covers all three secret calls, including the one that sent the
  // PIN as an unquoted number.
  EXPECT_EQ(log.find(pin), std::string::npos) << log;
}

// The payload of a secret call is wiped once decoded: what the transport
// handed over holds no PIN when the body runs.
TEST(Secrets, ThePayloadIsWipedBeforeTheBodyRuns) {
  Harness h;
  std::string payload_during_body;
  Payload* payload_seen = nullptr;
  const CommandSpec secret{.name = "wipe_check",
                           .mode = Mode::sync,
                           .args = {decl::text("pin")},
                           .body = body([&](Payload& request, const std::string& pin) {
                             payload_seen = &request;
                             payload_during_body = request.json()->dump();
                             return pin.size();
                           }),
                           .secret = true};
  // The answer 6 is the length of "918273", so the decoded argument is intact even though the
  // payload it came from no longer holds it.
  EXPECT_EQ(shown(h.call_json(secret, R"({"pin":"918273"})")), "ok 6");
  // Without this check the test could pass for the wrong reason: had the body not run, the
  // captured dump would be empty and the search below would find nothing. The pointer is compared
  // but not followed, as the call is over by now.
  ASSERT_NE(payload_seen, nullptr);
  EXPECT_EQ(payload_during_body.find("918273"), std::string::npos) << payload_during_body;
}

} // namespace
