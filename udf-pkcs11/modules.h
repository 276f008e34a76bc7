// Which PKCS#11 module the sign dialog starts from, and which it offers in
// its driver row: p11-kit's proxy by default, the card modules registered
// with p11-kit on this system, and the usual vendor file names.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace udf_pkcs11 {

// The default module: p11-kit's proxy, which loads every card module
// registered with p11-kit, so that a card is found without naming its
// vendor's module. A bare name: the loader finds it in the library folder of
// any architecture.
inline constexpr std::string_view kDefaultModule = "p11-kit-proxy.so";

// The usual file names of card vendors' modules on Linux (AKİS, OpenSC,
// SafeNet eToken), offered when no registration names them.
inline constexpr std::array<std::string_view, 3> kVendorModules = {
    "libakisp11.so", "opensc-pkcs11.so", "libeTPkcs11.so"};

// Where p11-kit reads module registrations: one file per module, whose
// "module:" line names the module file.
struct ModuleRegistry {
  std::vector<std::filesystem::path> config_dirs; // in precedence: the first names a module
  std::filesystem::path module_dir;               // where a module named without a folder lives
};

// p11-kit's folders on this system: the user's ($XDG_CONFIG_HOME or
// ~/.config, then pkcs11/modules; skipped for root, as p11-kit skips it),
// /etc/pkcs11/modules, then the folder packages install into.
ModuleRegistry system_module_registry();

// The module files registered in `registry` that exist, as absolute paths,
// sorted by registration name. A registration's name is its file name less
// ".module"; it counts once, from the first folder whose file for it has a
// "module:" line (a file without one only sets options in p11-kit).
std::vector<std::string> registered_modules(const ModuleRegistry& registry);

// The choices of the driver row: kDefaultModule, the registered modules,
// then each vendor name that no registered module's file name matches.
std::vector<std::string> module_choices(const ModuleRegistry& registry);

} // namespace udf_pkcs11
