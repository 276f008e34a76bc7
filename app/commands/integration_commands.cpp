// System integration commands over xdg-mime, xdg-open, the XDG data home,
// /proc and the installed WebKitGTK.
#include "app/commands/integration_commands.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "agent-core/log.h"
#include "agent-core/version.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "platform/atomic_replace.h"
#include "platform/data_folder.h"
#include "platform/desktop_entry.h"
#include "platform/file_io.h"
#include "platform/open_url.h"
#include "platform/process.h"

namespace norvak_app {
namespace {

// Connects the program to the desktop by running its tools and writing its registration files.
// udf_default_handler asks xdg-mime for the current choice; app_info shows that answer, and
// make_default_udf_handler uses it as the final proof that its own steps took effect. Those steps
// depend on their order, since each tool reads a file written before it. The remaining commands
// open web addresses, write trace lines and count running copies of the executable.
constexpr std::string_view kSetFailed = "varsayılan uygulama ayarlanamadı: ";
// The limit for each tool run, not for the whole registration: make_default_udf_handler runs two
// tools in turn, so it can wait about a minute before its closing query.
constexpr auto kToolTimeout = std::chrono::seconds(30);

// Folds only A to Z, so the result does not depend on the locale and bytes outside ASCII must
// match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::string path_text(const std::filesystem::path& p) {
  return base::utf8_lossy(p.native());
}

// Runs a tool to its end: an error text when it cannot be started (the
// system's text), ends in failure or does not end in time.
std::expected<void, std::string> run_tool(std::string_view program,
                                          std::span<const std::string> args) {
  auto done = platform::run_and_read(program, args, kToolTimeout);
  if (!done) {
    // A timeout gets its own text naming the tool; other start errors are passed on in the
    // system's words.
    if (done.error() == ETIMEDOUT) {
      return std::unexpected(std::string(kSetFailed) + std::string(program) + " yanıt vermedi");
    }
    return std::unexpected(platform::os_error_text(done.error()));
  }
  if (done->exit_status != 0) {
    return std::unexpected(std::string(kSetFailed) + std::string(program) + " çıkış kodu " +
                           std::to_string(done->exit_status));
  }
  return {};
}

using VersionPart = unsigned (*)();

std::string read_web_engine_version() {
  // Already loaded in the window process; elsewhere loaded only to ask.
  void* lib = ::dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) {
    return "";
  }
  auto part = [lib](const char* name) { return reinterpret_cast<VersionPart>(::dlsym(lib, name)); };
  const VersionPart major = part("webkit_get_major_version");
  const VersionPart minor = part("webkit_get_minor_version");
  const VersionPart micro = part("webkit_get_micro_version");
  // dlsym gives null for a name the library lacks, so all three are checked before any is called.
  if (major == nullptr || minor == nullptr || micro == nullptr) {
    return "";
  }
  return std::to_string(major()) + "." + std::to_string(minor()) + "." + std::to_string(micro());
}

} // namespace

std::string app_info_text(const AppInfo& info) {
  nlohmann::ordered_json j;
  j["version"] = info.version;
  j["build"] = info.build;
  j["webview2"] = info.webview2;
  j["exe_dir"] = info.exe_dir;
  j["data_dir"] = info.data_dir;
  j["udf_handler"] = info.udf_handler;
  // dump throws on text that is not valid UTF-8. The paths reach this record through path_text,
  // which replaces bad bytes, so an oddly named folder does not break the answer.
  return j.dump();
}

std::string build_description() {
#if defined(__x86_64__)
  std::string text = "x86_64";
#elif defined(__aarch64__)
  std::string text = "aarch64";
#else
  std::string text = "unknown";
#endif
#ifdef NDEBUG
  text += " · release";
#else
  text += " · debug";
#endif
  return text;
}

std::string web_engine_version() {
  static std::once_flag once;
  static std::string version;
  // Callers arriving during the first read wait for it, and afterwards the text is only read. An
  // empty result is kept too, so a library installed later shows up only after a restart.
  std::call_once(once, [] { version = read_web_engine_version(); });
  return version;
}

std::expected<AppInfo, std::string> app_info() {
  AppInfo info;
  info.version = std::string(agent_core::kInstalledVersion);
  info.build = build_description();
  info.webview2 = web_engine_version();
  // A path that cannot be read leaves the folder empty instead of failing the whole record.
  if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
    info.exe_dir = path_text(exe->parent_path());
  }
  info.data_dir = path_text(platform::data_folder_path());
  // Taking the value unchecked relies on udf_default_handler returning a text on every path. The
  // call starts a tool, so it can hold up the answer for up to five seconds.
  info.udf_handler = *udf_default_handler();
  return info;
}

std::string default_handler_answer(std::string_view output) {
  std::string_view rest = output;
  while (!rest.empty()) {
    // Without a line break, end is npos and the line is all that remains. For "\nother.desktop\n"
    // the first line is blank and skipped, and the second decides: "no".
    const std::size_t end = rest.find('\n');
    const std::string_view line = base::unicode::trim(rest.substr(0, end));
    if (!line.empty()) {
      return ascii_iequal(line, kDesktopEntryId) ? "yes" : "no";
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return "none";
}

std::expected<std::string, std::string> udf_default_handler() {
  const std::string args[] = {"query", "default", std::string(kUdfMimeType)};
  auto done = platform::run_and_read("xdg-mime", args, std::chrono::seconds(5));
  // Failure to start, a timeout and a failing exit code all read as "none", so callers cannot tell
  // them from a missing default.
  if (!done || done->exit_status != 0) {
    return std::string("none");
  }
  return default_handler_answer(done->output);
}

// The type name is written out here and in app_desktop_entry_text. Both must stay equal to
// kUdfMimeType, which the default is set and queried with.
std::string udf_mime_package_text() {
  // A UDF file is a zip: a kind of application/zip, told apart by its name
  // alone (a zip signature would claim every zip file).
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/x-udf\">\n"
         "    <comment>UDF document</comment>\n"
         "    <comment xml:lang=\"tr\">UDF belgesi</comment>\n"
         "    <sub-class-of type=\"application/zip\"/>\n"
         "    <glob pattern=\"*.udf\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// Inserts exec unchanged, so the caller must pass a value already fit for an Exec line, as
// desktop_exec_program returns. %F lets one start receive several files.
std::string app_desktop_entry_text(std::string_view exec) {
  std::string text = "[Desktop Entry]\nType=Application\nName=Norvak Duruva\n"
                     "Comment=UDF belgelerini açar, düzenler, yazdırır ve imzalar\nExec=";
  text += exec;
  text += " %F\nTerminal=false\nMimeType=application/x-udf;\nCategories=Office;\n";
  return text;
}

std::expected<void, std::string> make_default_udf_handler(const std::filesystem::path& program) {
  const std::filesystem::path data = platform::user_data_base();
  const auto apps = platform::user_applications_folder();
  if (!apps) {
    return std::unexpected(std::string(kSetFailed) +
                           "kullanıcı veri klasörü yok (XDG_DATA_HOME, HOME)");
  }
  // Unquoted when it can be: xdg-mime finds the program of an entry by the
  // Exec value's first word and does not read quotes.
  const auto exec = platform::desktop_exec_program(program, false);
  // Checked before anything is written, so a program path that cannot be expressed leaves no
  // half-made registration behind.
  if (!exec) {
    return std::unexpected(std::string(kSetFailed) +
                           "program yolu bir masaüstü girdisine yazılamıyor (" +
                           path_text(program) + ")");
  }
  const std::filesystem::path mime = data / "mime";
  // The package has to be on disk before update-mime-database runs, because the tool builds the
  // database from the packages folder. A failure in a later step leaves the files written so far
  // in place; running the command again writes them anew.
  if (auto w = platform::write_desktop_file(mime / "packages" / kMimePackageFile,
                                            udf_mime_package_text());
      !w) {
    return std::unexpected(std::string(kSetFailed) + w.error());
  }
  // The tool takes the mime folder itself, not the packages folder inside it.
  const std::string mime_args[] = {mime.string()};
  if (auto r = run_tool("update-mime-database", mime_args); !r) {
    return r;
  }
  // Written before xdg-mime is called, since the default set there refers to this entry by its
  // file name.
  if (auto w = platform::write_desktop_file(*apps / kDesktopEntryId, app_desktop_entry_text(*exec));
      !w) {
    return std::unexpected(std::string(kSetFailed) + w.error());
  }
  const std::string default_args[] = {"default", std::string(kDesktopEntryId),
                                      std::string(kUdfMimeType)};
  if (auto r = run_tool("xdg-mime", default_args); !r) {
    return r;
  }
  // A desktop's own list of defaults outranks the one xdg-mime writes; the
  // user is told it worked only when the desktop now names this program.
  if (*udf_default_handler() != "yes") {
    return std::unexpected(std::string(kSetFailed) +
                           "masaüstü .udf dosyaları için hâlâ başka bir uygulamayı gösteriyor");
  }
  return {};
}

std::expected<void, std::string> open_default_apps_settings() {
  const auto exe = platform::executable_path();
  if (!exe) {
    return std::unexpected(std::string(kSetFailed) + "programın yolu okunamadı");
  }
  return make_default_udf_handler(*exe);
}

std::expected<void, std::string> open_external(std::string_view url) {
  // Refused before any process is started, so other schemes such as file: never reach the browser
  // opener.
  if (!platform::is_web_address(url)) {
    return std::unexpected(std::string(kExternalRefused));
  }
  if (auto started = platform::open_in_browser(url); !started) {
    return std::unexpected(platform::os_error_text(started.error()));
  }
  return {};
}

std::expected<void, std::string> js_log(std::string_view msg) {
  // The environment is read on each call, and the two outputs are independent: either, both or
  // neither may be on.
  const char* trace = std::getenv("NORVAK_TRACE");
  if (trace != nullptr && std::string_view(trace) == "1") {
    (void)platform::write_all(STDERR_FILENO,
                              agent_core::scrub_secrets("[js] " + std::string(msg) + "\n"));
  }
  const char* file = std::getenv("NORVAK_TRACE_FILE");
  if (file != nullptr && base::is_valid_utf8(file) && !base::unicode::trim(file).empty()) {
    // Opened anew for each message in append mode, so several processes can share one file; the
    // process id at the start of a line tells them apart. A failed open drops the line without an
    // error.
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const std::string line = "[" + std::to_string(::getpid()) + "] " + std::string(msg) + "\n";
      (void)platform::write_all(fd, agent_core::scrub_secrets(line));
      ::close(fd);
    }
  }
  return {};
}

uint32_t count_instances_of(const std::filesystem::path& image) {
  uint32_t count = 0;
  for (const pid_t pid : platform::process_ids()) {
    const auto exe = platform::process_executable(pid);
    if (!exe) {
      continue; // ended meanwhile, or not ours to look at
    }
    const std::string name = exe->filename().string();
    // The size test guarantees ten characters to compare. The name is only a first filter:
    // "Norvak-App-2" passes it, but is counted only when its full path equals image.
    if (name.size() >= 10 && ascii_iequal(std::string_view(name).substr(0, 10), "norvak-app") &&
        *exe == image) {
      ++count;
    }
  }
  return count;
}

std::expected<uint32_t, std::string> norvak_instance_count() {
  const auto exe = platform::executable_path();
  if (!exe) {
    return 1u;
  }
  // An executable renamed to something not starting with norvak-app counts as 0 above; the lower
  // bound still includes the calling process.
  return std::max<uint32_t>(1, count_instances_of(*exe));
}

} // namespace norvak_app
