// The recovery store: sidecars as written and as read back, what counts as
// newer, the drafts list, rename, the 30-day purge, and copies without a
// sidecar that stay reachable under their file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent-core/security.h"
#include "app/services/recovery.h"
#include "platform/file_times.h"
#include "platform/testing/temp_env.h"

namespace {

namespace fs = std::filesystem;
using norvak_app::RecoveryInfo;
using platform::testing::bytes_of;
using platform::testing::folder_names;
using platform::testing::read_text;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::write_text;

// Runs the recovery functions against real files in a temporary directory. The fixture points
// XDG_DATA_HOME there, so the store resolves its folder inside it, and the tests then check both
// what the functions return and which files are left on disk. Some tests save through
// write_recovery; others lay down a copy and sidecar with put, which lets them choose saved_at and
// file times exactly. GoogleTest builds a new fixture for each test, so no test sees another's
// files.
class Recovery : public ::testing::Test {
protected:
  // Must stay the first member: members are initialised in declaration order, and both xdg and dir
  // read tmp.
  TempDir tmp;
  ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
  fs::path dir = tmp / "com.norvak.editor/recovery";
  // Taken before the test body runs, so it is a lower bound for a saved_at stamped by
  // write_recovery and the base for ages in the purge test.
  uint64_t now = platform::now_unix();

  // A pair written by hand: the copy and a sidecar text (none when empty).
  norvak_app::RecoveryPaths put(std::string_view key, std::string_view copy,
                                std::string_view sidecar) {
    // This call also creates the folder, so put works even after a test has deleted it.
    const auto pair = norvak_app::recovery_paths(key);
    write_text(pair.udf, copy);
    // Nothing is removed here: a sidecar left by an earlier put for the same key would stay, so a
    // test that wants none must start from a clean folder.
    if (!sidecar.empty()) {
      write_text(pair.json, sidecar);
    }
    return pair;
  }
  std::string sidecar(std::string_view key, uint64_t saved_at) {
    return norvak_app::recovery_sidecar_text(key, saved_at);
  }
};

TEST_F(Recovery, FolderAndNames) {
  EXPECT_EQ(norvak_app::recovery_dir(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
  fs::remove_all(tmp / "com.norvak.editor");
  norvak_app::recovery_paths("x"); // made again on every call
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(norvak_app::recovery_key_hash("draft:abc"), agent_core::sha256_hex("draft:abc"));
  EXPECT_EQ(norvak_app::recovery_key_hash(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const auto pair = norvak_app::recovery_paths("/home/k/dilekce.udf");
  const std::string hash = agent_core::sha256_hex("/home/k/dilekce.udf");
  EXPECT_EQ(pair.udf, dir / (hash + ".udf"));
  EXPECT_EQ(pair.json, dir / (hash + ".json"));
  // A copy's own file name names that pair.
  EXPECT_EQ(norvak_app::recovery_paths(hash + ".udf").udf, pair.udf);
  // The suffix match is case-sensitive, so the hash with .UDF does not lead to the existing pair.
  EXPECT_NE(norvak_app::recovery_paths(hash + ".UDF").udf, pair.udf);
}

TEST_F(Recovery, SidecarAndRecordText) {
  // The expected text is a raw string, so its doubled backslashes are the JSON escapes, while the
  // key passed in holds single ones.
  EXPECT_EQ(
      sidecar("C:\\Belgeler\\dilekce.udf", 1700000000),
      R"({"key":"C:\\Belgeler\\dilekce.udf","path":"C:\\Belgeler\\dilekce.udf","saved_at":1700000000})");
  // A draft key gets an empty path, which is what later puts the copy in the drafts list.
  EXPECT_EQ(sidecar("draft:lk3x9a-4f2b1c", 5),
            R"({"key":"draft:lk3x9a-4f2b1c","path":"","saved_at":5})");
  // The byte FF is not valid UTF-8 and comes out as U+FFFD (EF BF BD) in both fields, so the
  // sidecar remains valid JSON.
  EXPECT_EQ(sidecar("bad\xff", 0),
            "{\"key\":\"bad\xEF\xBF\xBD\",\"path\":\"bad\xEF\xBF\xBD\",\"saved_at\":0}");
  EXPECT_EQ(norvak_app::recovery_info_json(RecoveryInfo{"/a.udf", "/a.udf", 7, true, 9}),
            R"({"path":"/a.udf","key":"/a.udf","saved_at":7,"newer":true,"size":9})");
}

TEST_F(Recovery, AutosaveDraftAndPathKeys) {
  ASSERT_TRUE(norvak_app::write_recovery("draft:lk3x9a-4f2b1c", bytes_of("taslak")));
  ASSERT_TRUE(norvak_app::write_recovery("C:\\Belgeler\\dilekce.udf", bytes_of("kayıtlı")));
  const auto draft = norvak_app::recovery_paths("draft:lk3x9a-4f2b1c");
  EXPECT_EQ(read_text(draft.udf), "taslak");
  const std::string side = read_text(draft.json);
  // Only the prefix is compared, because the number after saved_at comes from the clock.
  EXPECT_TRUE(side.starts_with(R"({"key":"draft:lk3x9a-4f2b1c","path":"","saved_at":)")) << side;
  const auto orphans = norvak_app::recovery_orphans();
  // Two copies were saved but one is listed: the other has a document path.
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans[0].key, "draft:lk3x9a-4f2b1c");
  EXPECT_EQ(orphans[0].path, "");
  EXPECT_TRUE(orphans[0].newer);
  EXPECT_EQ(orphans[0].size, 6u);
  EXPECT_GE(orphans[0].saved_at, now);
  EXPECT_EQ(norvak_app::recovery_read("C:\\Belgeler\\dilekce.udf"), std::string("kayıtlı"));
  // No such document file: the copy counts as newer.
  auto found = norvak_app::recovery_find("C:\\Belgeler\\dilekce.udf");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, "C:\\Belgeler\\dilekce.udf");
  EXPECT_TRUE(found->newer);
}

TEST_F(Recovery, NewerThanTheDocumentFile) {
  const fs::path doc = tmp / "dilekce.udf";
  write_text(doc, "belge");
  const std::string key = doc.string();
  struct Case {
    int64_t doc_written; // seconds before saved_at
    bool found;
  };
  // The copy counts as newer only when saved_at is more than 2 seconds past the document's write
  // time. With saved_at 1700000000, a document written at 1699999998 hides the copy and one
  // written at 1699999997 does not. The -5 row is a document written after the copy.
  for (const Case& c : std::vector<Case>{{1, false}, {2, false}, {3, true}, {-5, false}}) {
    put(key, "kopya", sidecar(key, 1700000000));
    ASSERT_TRUE(platform::set_last_write_unix(doc, 1700000000 - c.doc_written));
    auto got = norvak_app::recovery_find(key);
    // A copy that is not newer is reported as no result, not as a record with newer set to false.
    EXPECT_EQ(got.has_value(), c.found) << c.doc_written;
    if (got) {
      EXPECT_TRUE(got->newer);
      EXPECT_EQ(got->saved_at, 1700000000u);
    }
  }
  // The last row left a copy that is not found, so removing the document is the only change that
  // makes it appear.
  fs::remove(doc);
  EXPECT_TRUE(norvak_app::recovery_find(key)); // a document that no longer exists
}

TEST_F(Recovery, SidecarReadingTable) {
  const std::string key = "/nowhere/belge.udf";
  struct Case {
    std::string sidecar; // "" for none
    std::string want_key;
    std::string want_path;
    bool saved_from_file_time;
  };
  const std::string good = sidecar(key, 1234);
  // Each field falls back on its own. A usable key and path survive a bad saved_at, which is then
  // replaced by the copy's file time, and a valid 1234 survives a key and path of the wrong type.
  // Text that does not parse to an object loses all three. Leading byte order marks are skipped,
  // even two in a row.
  const std::vector<Case> cases = {
      {good, key, key, false},
      {"\xEF\xBB\xBF" + good, key, key, false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + good, key, key, false},
      {R"({"key":"other","path":"/p"})", "other", "/p", true},         // no saved_at
      {R"({"key":"k","path":"/p","saved_at":-5})", "k", "/p", true},   // negative
      {R"({"key":"k","path":"/p","saved_at":12.5})", "k", "/p", true}, // not an integer
      {R"({"key":7,"path":null,"saved_at":1234})", "fallback", "fallback", false},
      {"not json", "fallback", "fallback", true},
      {"{\"key\":\"\xff\"}", "fallback", "fallback", true}, // not UTF-8
      {"[1,2]", "fallback", "fallback", true},
      {"", "fallback", "fallback", true},
  };
  for (const Case& c : cases) {
    // Every row uses the same key, so without this the rows with no sidecar would read the one
    // left by the row before.
    fs::remove_all(dir);
    const auto pair = put(key, "kopya", c.sidecar);
    // Has to follow put, since writing the copy sets its time to the present. The value differs
    // from 1234, so the check shows which source was used.
    ASSERT_TRUE(platform::set_last_write_unix(pair.udf, 1600000000));
    auto info = norvak_app::read_recovery_meta(pair, "fallback");
    ASSERT_TRUE(info) << c.sidecar;
    EXPECT_EQ(info->key, c.want_key) << c.sidecar;
    EXPECT_EQ(info->path, c.want_path) << c.sidecar;
    EXPECT_EQ(info->saved_at, c.saved_from_file_time ? 1600000000u : 1234u) << c.sidecar;
    EXPECT_EQ(info->size, 5u);
  }
}

TEST_F(Recovery, EmptyCopyIsNeverFoundListedOrPurged) {
  const auto pair = put("draft:empty", "", sidecar("draft:empty", 1));
  EXPECT_EQ(norvak_app::read_recovery_meta(pair, "draft:empty"), std::nullopt);
  EXPECT_EQ(norvak_app::recovery_find("draft:empty"), std::nullopt);
  EXPECT_TRUE(norvak_app::recovery_orphans().empty());
  // With saved_at 1 the pair is decades past the limit, so its age would qualify it; the empty
  // copy is what keeps it from being purged.
  norvak_app::purge_recovery(30);
  EXPECT_TRUE(fs::exists(pair.udf));
  EXPECT_TRUE(fs::exists(pair.json));
}

TEST_F(Recovery, ReadClearAndRename) {
  EXPECT_EQ(norvak_app::recovery_read("draft:none").error(),
            "kurtarma kopyası okunamadı: No such file or directory (os error 2)");
  norvak_app::recovery_clear("draft:none"); // nothing there: no error

  ASSERT_TRUE(norvak_app::write_recovery("draft:a", bytes_of("ilk")));
  // Equal keys need their own exit: writing the new pair and then removing the old one would
  // delete the only copy.
  norvak_app::recovery_rename("draft:a", "draft:a");   // equal keys: nothing
  norvak_app::recovery_rename("draft:none", "/x.udf"); // no copy: nothing
  // Two names are one copy and its sidecar, so neither call above added or removed a file.
  EXPECT_EQ(folder_names(dir).size(), 2u);

  norvak_app::recovery_rename("draft:a", "/home/k/x.udf");
  EXPECT_FALSE(norvak_app::recovery_read("draft:a"));
  EXPECT_EQ(norvak_app::recovery_read("/home/k/x.udf"), std::string("ilk"));
  const std::string side = read_text(norvak_app::recovery_paths("/home/k/x.udf").json);
  // Rename writes a fresh sidecar for the new key instead of moving the old text, so the former
  // draft now carries a path and is no longer listed as one.
  EXPECT_TRUE(side.starts_with(R"({"key":"/home/k/x.udf","path":"/home/k/x.udf","saved_at":)"));
  EXPECT_EQ(folder_names(dir).size(), 2u);

  // The new pair cannot be written (a folder where its copy goes): the old stays.
  ASSERT_TRUE(norvak_app::write_recovery("draft:b", bytes_of("ikinci")));
  // A directory at the target name makes writing the copy fail. The old pair may be removed only
  // once the new one is in place, or this failure would lose the text.
  fs::create_directory(norvak_app::recovery_paths("/blocked.udf").udf);
  norvak_app::recovery_rename("draft:b", "/blocked.udf");
  EXPECT_EQ(norvak_app::recovery_read("draft:b"), std::string("ikinci"));

  norvak_app::recovery_clear("/home/k/x.udf");
  EXPECT_FALSE(fs::exists(norvak_app::recovery_paths("/home/k/x.udf").udf));
  EXPECT_FALSE(fs::exists(norvak_app::recovery_paths("/home/k/x.udf").json));
}

TEST_F(Recovery, OrphansNewestFirst) {
  // Saved out of order (100, 300, 200), so the expected sequence can come only from sorting on
  // saved_at.
  put("draft:old", "1", sidecar("draft:old", 100));
  put("draft:new", "22", sidecar("draft:new", 300));
  put("draft:mid", "333", sidecar("draft:mid", 200));
  put("/saved.udf", "4444", sidecar("/saved.udf", 400)); // has a path: not a draft
  write_text(dir / "notes.txt", "x");
  write_text(dir / (std::string(64, 'a') + ".UDF"), "x"); // extension compared exactly
  std::vector<std::string> keys;
  for (const RecoveryInfo& info : norvak_app::recovery_orphans()) {
    keys.push_back(info.key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"draft:new", "draft:mid", "draft:old"}));
}

TEST_F(Recovery, CopyWithoutSidecarStaysReachableByItsFileName) {
  // The file name holds only a hash of the key, so without a sidecar the original key cannot be
  // recovered and the file name stands in for it.
  const auto pair = put("draft:lost-sidecar", "kurtarılacak", "");
  ASSERT_TRUE(platform::set_last_write_unix(pair.udf, 1650000000));
  const auto orphans = norvak_app::recovery_orphans();
  ASSERT_EQ(orphans.size(), 1u);
  const std::string name = pair.udf.filename().string();
  // The path is empty and the key is the file name. The time is the file's own, and the size is 13
  // because the dotless i takes two bytes in UTF-8. With no document to compare against, the copy
  // counts as newer.
  EXPECT_EQ(orphans[0], (RecoveryInfo{"", name, 1650000000, true, 13}));
  EXPECT_EQ(norvak_app::recovery_read(orphans[0].key), std::string("kurtarılacak"));
  auto found = norvak_app::recovery_find(orphans[0].key);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, "");
  // Saving it under a real key moves it; clearing by its name removes it.
  norvak_app::recovery_rename(orphans[0].key, "/home/k/kurtarilan.udf");
  EXPECT_EQ(norvak_app::recovery_read("/home/k/kurtarilan.udf"), std::string("kurtarılacak"));
  EXPECT_FALSE(fs::exists(pair.udf));
  const auto again = put("draft:other", "x", R"({"path":""})"); // a sidecar without a key
  // The copy renamed above has a path in its sidecar, so only the new one is listed.
  ASSERT_EQ(norvak_app::recovery_orphans().size(), 1u);
  norvak_app::recovery_clear(norvak_app::recovery_orphans()[0].key);
  EXPECT_FALSE(fs::exists(again.udf));
  EXPECT_FALSE(fs::exists(again.json));
}

TEST_F(Recovery, PurgeAfterThirtyDays) {
  const uint64_t day = 86400;
  // Ages sit a full day either side of the limit, so the time the test takes to run cannot change
  // the outcome.
  const auto old_pair = put("draft:31", "eski", sidecar("draft:31", now - 31 * day));
  const auto young_pair = put("draft:29", "genç", sidecar("draft:29", now - 29 * day));
  const auto by_time = put("/by-file-time.udf", "dosya", ""); // no sidecar: the copy's time
  ASSERT_TRUE(platform::set_last_write_unix(by_time.udf, static_cast<int64_t>(now - 40 * day)));
  // Leftover temporary files are purged by their own file time: this one is made 31 days old,
  // while fresh_stray keeps the time of its writing.
  const fs::path stray = dir / ".abc.udf.Q1w2E3.norvak_tmp";
  const fs::path fresh_stray = dir / ".def.udf.Z9x8C7.norvak_tmp";
  const fs::path other = dir / "other.txt";
  for (const fs::path& f : {stray, fresh_stray, other}) {
    write_text(f, "x");
  }
  ASSERT_TRUE(platform::set_last_write_unix(stray, static_cast<int64_t>(now - 31 * day)));
  // At 400 days this is the oldest file here, yet it must survive: age counts only for names the
  // store recognises.
  ASSERT_TRUE(platform::set_last_write_unix(other, static_cast<int64_t>(now - 400 * day)));
  norvak_app::purge_recovery(norvak_app::kPurgeDays);
  EXPECT_FALSE(fs::exists(old_pair.udf));
  EXPECT_FALSE(fs::exists(old_pair.json));
  EXPECT_FALSE(fs::exists(by_time.udf));
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_TRUE(fs::exists(young_pair.udf));
  EXPECT_TRUE(fs::exists(young_pair.json));
  EXPECT_TRUE(fs::exists(fresh_stray));
  EXPECT_TRUE(fs::exists(other));
  // days larger than the clock: cut-off 0, nothing goes.
  norvak_app::purge_recovery(uint64_t{1} << 40);
  EXPECT_TRUE(fs::exists(young_pair.udf));
}

} // namespace
