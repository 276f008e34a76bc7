// update.json: the strict reading table, the exact file text (checked
// against Python's json module), the hand-over rules of the pending update,
// and whole records when the agent and the program write at the same time.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agent-core/strict_json.h"
#include "agent-core/update_state.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using agent_core::UpdateInfo;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

TEST(StrictJson, DuplicatesAndTrailingBytes) {
  struct Case {
    std::string text;
    bool ok;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {R"({"a":1,"b":[1,{"c":2}]})", true, ""},
      {"\xEF\xBB\xBF{\"a\":1}", true, ""},
      {"{\"a\":1} \t\r\n", true, ""},
      {R"({"a":1,"a":2})", false, "yinelenen alan: a"},
      {R"({"x":{"a":1,"a":1}})", false, "yinelenen alan: a"},
      {R"([{"a":1},{"a":2}])", true, ""}, // one name in two objects
      {R"({"a":1} x)", false, "JSON sözdizimi hatası"},
      {R"({"a":1}{})", false, "JSON sözdizimi hatası"},
      {"{\"a\":\"\xff\"}", false, "JSON sözdizimi hatası"},
      {"", false, "JSON sözdizimi hatası"},
      {"/* c */ {}", false, "JSON sözdizimi hatası"},
  };
  for (const Case& c : cases) {
    auto r = agent_core::parse_strict_json(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
  }
  auto nested = agent_core::parse_strict_json(R"({"a":[1,{"b":null}],"c":"ş"})");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->dump(), R"({"a":[1,{"b":null}],"c":"ş"})");
}

TEST(UpdateInfo, ParseTable) {
  struct Case {
    std::string text;
    std::optional<UpdateInfo> want;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"version":"1.0.0","url":"u","sha256":"S","notes":"n","sig":"g"})",
       UpdateInfo{"1.0.0", "u", "S", "n", "g"}, ""},
      {R"({"url":"u","version":"2"})", UpdateInfo{"2", "u", "", "", ""}, ""},
      {"\xEF\xBB\xBF{\"version\":\"2\",\"url\":\"u\"}\n", UpdateInfo{"2", "u", "", "", ""}, ""},
      {R"({"version":"2","url":"u","channel":"beta","extra":{"a":1}})",
       UpdateInfo{"2", "u", "", "", ""}, ""},
      {R"({"version": "9.9.9"})", std::nullopt, "eksik alan: url"},
      {R"({"url":"u"})", std::nullopt, "eksik alan: version"},
      {R"({"version":"2","url":"u","notes":"a","notes":"b"})", std::nullopt,
       "yinelenen alan: notes"},
      {R"({"version":2,"url":"u"})", std::nullopt, "alan metin değil: version"},
      {R"({"version":"2","url":"u","sig":null})", std::nullopt, "alan metin değil: sig"},
      {R"(["version","url"])", std::nullopt, "nesnesi değil"},
      {R"({"version":"2","url":"u"} trailing)", std::nullopt, "JSON sözdizimi hatası"},
  };
  for (const Case& c : cases) {
    auto r = agent_core::parse_update_info(c.text);
    if (c.want) {
      ASSERT_TRUE(r) << c.text << ": " << r.error();
      EXPECT_EQ(*r, *c.want);
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
  }
}

TEST(UpdateInfo, FileTextAndCompactForms) {
  const UpdateInfo info{"1.0.1", "https://norvak.example/indir/1.0.1", "AB12",
                        "Türkçe \"not\"\\ satır\nsekme\t\x01", ""};
  const std::string text = agent_core::update_file_text(info);
  EXPECT_EQ(text, "{\n"
                  "  \"version\": \"1.0.1\",\n"
                  "  \"url\": \"https://norvak.example/indir/1.0.1\",\n"
                  "  \"sha256\": \"AB12\",\n"
                  "  \"notes\": \"Türkçe \\\"not\\\"\\\\ satır\\nsekme\\t\\u0001\",\n"
                  "  \"sig\": \"\"\n"
                  "}");
  EXPECT_EQ(agent_core::parse_update_info(text), info);
  EXPECT_EQ(agent_core::update_info_compact(UpdateInfo{"1", "u", "", "", ""}),
            R"({"version":"1","url":"u","sha256":"","notes":"","sig":""})");
  EXPECT_EQ(agent_core::update_info_value(UpdateInfo{"1", "u", "s", "n", "g"}).dump(),
            R"({"notes":"n","sha256":"s","sig":"g","url":"u","version":"1"})");

  // An independent reader agrees on the keys, their order and every value.
  TempDir tmp;
  write_text(tmp / "update.json", text);
  const std::string command =
      "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
      "open(sys.argv[2],'w',encoding='utf-8',newline='').write('\\x1f'.join(list(d)+list(d.values()"
      ")))\" '" +
      (tmp / "update.json").string() + "' '" + (tmp / "out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_text(tmp / "out"), "version\x1furl\x1fsha256\x1fnotes\x1fsig\x1f" + info.version +
                                        "\x1f" + info.url + "\x1f" + info.sha256 + "\x1f" +
                                        info.notes + "\x1f" + info.sig);
}

class UpdateState : public ::testing::Test {
protected:
  TempDir tmp;
  ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
  fs::path dir = tmp / "com.norvak.editor";
  fs::path file = dir / "update.json";
  std::string agent_log() { return read_text(dir / "agent.log"); }
};

TEST_F(UpdateState, MissingFileAnswersNothingAndCreatesNothing) {
  EXPECT_EQ(agent_core::read_update_state(), std::nullopt);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(dir / "agent.log"));
  agent_core::remove_update_state(); // nothing to delete: no error
}

TEST_F(UpdateState, PendingUpdateRules) {
  struct Case {
    std::string text;
    bool answered;
    bool file_stays;
    std::string log_part;
  };
  const std::vector<Case> cases = {
      {R"({"version":"1.0.0","url":"u","sha256":"s","notes":"n","sig":"g"})", true, true, ""},
      {"\xEF\xBB\xBF{\"version\":\"1.0.0\",\"url\":\"u\"}", true, true, ""},
      {R"({"version":"1.0.0","url":"u","channel":"beta"})", true, true, ""},
      {R"({"version":"1.0.0-rc.36","url":"u"})", false, false, ""}, // the installed one
      {R"({"version":"0.9.0","url":"u"})", false, false, ""},
      {R"({"version": "9.9.9"})", false, true,
       "update.json okunamadı (bozuk JSON): eksik alan: url"},
      {R"({"version":"9.9.9","version":"9.9.9","url":"u"})", false, true,
       "update.json okunamadı (bozuk JSON): yinelenen alan: version"},
  };
  for (const Case& c : cases) {
    fs::create_directories(dir);
    fs::remove(dir / "agent.log");
    write_text(file, c.text);
    auto got = agent_core::read_update_state();
    EXPECT_EQ(got.has_value(), c.answered) << c.text;
    EXPECT_EQ(fs::exists(file), c.file_stays) << c.text;
    if (got) {
      EXPECT_EQ(agent_core::update_info_compact(*got).rfind(R"({"version":"1.0.0","url":"u",)", 0),
                0u);
    }
    if (!c.log_part.empty()) {
      EXPECT_NE(agent_log().find(c.log_part), std::string::npos) << agent_log();
    } else {
      EXPECT_FALSE(fs::exists(dir / "agent.log"));
    }
  }
  agent_core::remove_update_state();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(UpdateState, WriteReplacesWholeAndReadsBack) {
  const UpdateInfo first{"1.0.1", "https://a/b", "", "", ""};
  const UpdateInfo second{"1.0.2", "https://a/c", "ff", "notlar", "c2ln"};
  fs::create_directories(dir);
  write_text(file, std::string(5000, ' ') + "{}"); // a longer old file
  agent_core::write_update_json(first);
  EXPECT_EQ(read_text(file), agent_core::update_file_text(first));
  agent_core::write_update_json(second);
  EXPECT_EQ(agent_core::read_update_state(), second);
  EXPECT_EQ(platform::testing::folder_names(dir), std::vector<std::string>{"update.json"});
}

TEST_F(UpdateState, FailedRenameIsLoggedAndLeavesNoTemporary) {
  fs::create_directories(file); // a folder where update.json should be
  agent_core::write_update_json(UpdateInfo{"1.0.1", "u", "", "", ""});
  EXPECT_NE(agent_log().find("] update.json yazilamadi: "), std::string::npos) << agent_log();
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(platform::testing::folder_names(dir),
            (std::vector<std::string>{"agent.log", "update.json"}));
}

TEST_F(UpdateState, TwoWritersNeverMixTheirRecords) {
  const UpdateInfo a{"1.0.1", "https://a", std::string(20000, 'a'), "", ""};
  const UpdateInfo b{"1.0.2", "https://b", std::string(30000, 'b'), "", ""};
  agent_core::write_update_json(a);
  std::vector<pid_t> writers;
  for (const UpdateInfo* info : {&a, &b}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 150; ++i) {
        agent_core::write_update_json(*info);
      }
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  int reads = 0;
  for (bool running = true; running;) {
    const std::string text = read_text(file);
    auto info = agent_core::parse_update_info(text);
    ASSERT_TRUE(info) << "mixed or partial update.json (" << text.size() << " bytes)";
    ASSERT_TRUE(*info == a || *info == b);
    ++reads;
    running = false;
    for (pid_t pid : writers) {
      running = running || ::waitpid(pid, nullptr, WNOHANG) == 0;
    }
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(platform::testing::folder_names(dir), std::vector<std::string>{"update.json"});
}

} // namespace
