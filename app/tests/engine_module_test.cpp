// The embedded engine module is the wasm tree's output byte for byte, and
// its stamp agrees with an FNV-1a computed by Python over that file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/services/engine_module.h"
#include "platform/file_io.h"

namespace {

TEST(EngineStamp, KnownValues) {
  const std::string a = "a";
  EXPECT_EQ(norvak_app::engine_stamp({}), "cbf29ce484222325-0");
  EXPECT_EQ(norvak_app::engine_stamp({reinterpret_cast<const uint8_t*>(a.data()), 1}),
            "af63dc4c8601ec8c-1");
}

TEST(EngineStamp, EmbeddedModuleAndItsStamp) {
  const std::string file = NR_BINARY_DIR "/wasm/bin/norvak-engine.wasm";
  if (!std::filesystem::exists(file)) {
    GTEST_SKIP() << "built without the wasm tree";
  }
  auto bytes = platform::read_whole_file(file);
  ASSERT_TRUE(bytes);
  const auto module = norvak_app::engine_module();
  ASSERT_EQ(module.size(), bytes->size());
  EXPECT_TRUE(std::equal(module.begin(), module.end(), bytes->begin(),
                         [](uint8_t x, char y) { return x == static_cast<uint8_t>(y); }));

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

} // namespace
