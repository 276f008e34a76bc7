// The driver row's module choices: p11-kit's registrations read from a
// made-up set of its folders (precedence, files that only set options,
// module names without a folder, modules that are not there), and this
// system's registrations against what `p11-kit list-modules` reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "base/testing/peer.h"
#include "udf-pkcs11/modules.h"
#include "udf-pkcs11/tests/spy.h"
#include "udf-pkcs11/tests/tokens.h"

namespace {

namespace fs = std::filesystem;
using base::testing::run_command;
using base::testing::write_file;

TEST(ModuleRegistry, FirstFolderThatNamesAModuleWins) {
  base::testing::TempDir tmp;
  const std::string user = tmp.file("user"), system = tmp.file("etc"), package = tmp.file("pkg"),
                    libs = tmp.file("lib");
  for (const auto& d : {user, system, package, libs}) {
    fs::create_directories(d);
  }
  write_file(libs + "/opensc-pkcs11.so", std::string_view("ELF"));
  const std::string spy = udf_pkcs11::testing::kSpy;
  const std::string softhsm = udf_pkcs11::testing::kSoftHsm;
  struct Registration {
    std::string folder, file, text;
  };
  const std::vector<Registration> files = {
      // The system's file only sets options: the package's module stands.
      {package, "softhsm2.module", "module: " + softhsm + "\n"},
      {system, "softhsm2.module", "# yerel ayar\npriority: 2\n"},
      // The user's registration hides the package's one of the same name.
      {user, "kart.module", "  module :  " + spy + "  \n"},
      {package, "kart.module", "module: /yok/eski-kart.so\n"},
      // A bare module name lives in p11-kit's module folder.
      {system, "opensc-pkcs11.module", "module: opensc-pkcs11.so\n"},
      // Not offered: a module that is not there, a hidden file, a file
      // naming no module, a second name for a module already offered.
      {package, "gone.module", "module: /yok/yok.so\n"},
      {user, ".gizli.module", "module: " + spy + "\n"},
      {package, "bos.module", "\n# module: " + spy + "\n"},
      {package, "tekrar.module", "module: " + libs + "/opensc-pkcs11.so\n"},
  };
  for (const auto& f : files) {
    write_file(f.folder + "/" + f.file, f.text);
  }
  const udf_pkcs11::ModuleRegistry registry{{user, system, package}, libs};
  EXPECT_EQ(udf_pkcs11::registered_modules(registry),
            (std::vector<std::string>{spy, libs + "/opensc-pkcs11.so", softhsm}));
  // The vendor name already registered is not offered twice.
  EXPECT_EQ(udf_pkcs11::module_choices(registry),
            (std::vector<std::string>{"p11-kit-proxy.so", spy, libs + "/opensc-pkcs11.so", softhsm,
                                      "libakisp11.so", "libeTPkcs11.so"}));
  // No folder at all: the default and the vendor names.
  EXPECT_EQ(udf_pkcs11::module_choices({{tmp.file("yok")}, libs}),
            (std::vector<std::string>{"p11-kit-proxy.so", "libakisp11.so", "opensc-pkcs11.so",
                                      "libeTPkcs11.so"}));
}

// Every module p11-kit lists on this system is offered, at the path p11-kit
// loads it from, and the default names p11-kit's own proxy.
TEST(ModuleRegistry, OffersWhatP11KitLists) {
  const udf_pkcs11::ModuleRegistry registry = udf_pkcs11::system_module_registry();
  const auto listed = run_command("p11-kit list-modules 2>/dev/null");
  ASSERT_EQ(listed.status, 0);
  std::set<std::string> p11kit;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    // "name: path" at the start of a line; the module's details are indented.
    const std::size_t colon = line.find(": ");
    if (line.empty() || line[0] == ' ' || colon == std::string::npos) {
      continue;
    }
    const fs::path module = line.substr(colon + 2);
    p11kit.insert((module.is_absolute() ? module : registry.module_dir / module).string());
  }
  ASSERT_FALSE(p11kit.empty()) << listed.output;
  const std::vector<std::string> ours = udf_pkcs11::registered_modules(registry);
  for (const auto& m : p11kit) {
    EXPECT_NE(std::find(ours.begin(), ours.end(), m), ours.end()) << m;
  }
  EXPECT_TRUE(p11kit.contains(fs::canonical(udf_pkcs11::testing::kSoftHsm).string()) ||
              p11kit.contains(udf_pkcs11::testing::kSoftHsm))
      << "SoftHSM2 registers itself with p11-kit";
  const auto proxy = run_command("pkg-config --variable=proxy_module p11-kit-1");
  ASSERT_EQ(proxy.status, 0);
  EXPECT_EQ(fs::path(proxy.output.substr(0, proxy.output.find('\n'))).filename(),
            udf_pkcs11::kDefaultModule);
}

} // namespace
