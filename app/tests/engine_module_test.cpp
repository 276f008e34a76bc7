// The embedded engine module is the wasm tree's output byte for byte, and
// its stamp agrees with an FNV-1a computed by Python over that file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <sstream>
#include <thread>

#include "app/services/engine_module.h"
#include "platform/file_io.h"

namespace {

const std::string kBuiltModule = NR_BINARY_DIR "/wasm/bin/norvak-engine.wasm";

// Whether the embedded module equals the wasm tree's file byte for byte.
bool embedded_equals(std::span<const uint8_t> module, const std::string& bytes) {
  return module.size() == bytes.size() &&
         std::equal(module.begin(), module.end(), bytes.begin(),
                    [](uint8_t x, char y) { return x == static_cast<uint8_t>(y); });
}

TEST(EngineStamp, KnownValues) {
  const std::string a = "a";
  EXPECT_EQ(norvak_app::engine_stamp({}), "cbf29ce484222325-0");
  EXPECT_EQ(norvak_app::engine_stamp({reinterpret_cast<const uint8_t*>(a.data()), 1}),
            "af63dc4c8601ec8c-1");
}

TEST(EngineStamp, EmbeddedModuleAndItsStamp) {
  const std::string& file = kBuiltModule;
  if (!std::filesystem::exists(file)) {
    GTEST_SKIP() << "built without the wasm tree";
  }
  auto bytes = platform::read_whole_file(file);
  ASSERT_TRUE(bytes);
  const auto module = norvak_app::engine_module();
  ASSERT_EQ(module.size(), bytes->size());
  EXPECT_TRUE(embedded_equals(module, *bytes));

  const std::string command =
      "/usr/bin/python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); h=0xcbf29ce484222325\n"
      "for b in d: h=((h^b)*0x100000001b3)&0xffffffffffffffff\n"
      "print('%016x-%d'%(h,len(d)))\" '" +
      file + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  char out[64] = {};
  std::fread(out, 1, sizeof out - 1, pipe);
  ::pclose(pipe);

  std::vector<const std::string*> seen(4);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&slot] { slot = &norvak_app::compute_wasm_stamp(); });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(*seen[0] + "\n", std::string(out));
  for (const auto* s : seen) {
    EXPECT_EQ(s, seen[0]); // one value for the process
  }
}

// The resident kilobytes of this process's mapping that holds `at`.
long resident_kb_of_mapping(const void* at) {
  const auto address = reinterpret_cast<uintptr_t>(at);
  auto smaps = platform::read_whole_file("/proc/self/smaps");
  if (!smaps) {
    return -1;
  }
  std::istringstream in(*smaps);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      const uintptr_t lo = std::strtoull(line.substr(0, dash).c_str(), nullptr, 16);
      const uintptr_t hi = std::strtoull(line.substr(dash + 1, space - dash - 1).c_str(), nullptr, 16);
      inside = address >= lo && address < hi;
    } else if (inside && line.starts_with("Rss:")) {
      return std::atol(line.c_str() + 4);
    }
  }
  return -1;
}

// After its pages are given back, the module reads again byte for byte from
// the program's file, and the pages no longer count as the process's.
TEST(EngineStamp, ReleasedModulePagesReadBackUnchanged) {
  if (!std::filesystem::exists(kBuiltModule)) {
    GTEST_SKIP() << "built without the wasm tree";
  }
  auto bytes = platform::read_whole_file(kBuiltModule);
  ASSERT_TRUE(bytes);
  const auto module = norvak_app::engine_module();
  const auto same = [&] { return embedded_equals(module, *bytes); };
  ASSERT_TRUE(same()); // every page of the module is resident now
  const long before = resident_kb_of_mapping(module.data() + module.size() / 2);
  norvak_app::release_engine_module_pages();
  const long after = resident_kb_of_mapping(module.data() + module.size() / 2);
  ASSERT_GE(before, 0);
  // All but the two partial pages at its ends; the neighbours stay.
  EXPECT_LE(after, before - static_cast<long>(module.size() / 1024) + 8);
  EXPECT_TRUE(same());
  norvak_app::release_engine_module_pages(); // twice is harmless
  EXPECT_EQ(norvak_app::engine_stamp(module), norvak_app::compute_wasm_stamp());
}

} // namespace
