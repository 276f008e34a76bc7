// The file dialog and clipboard commands over the window's desktop.
#include "app/commands/desktop_commands.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "agent-core/security.h"
#include "base/utf.h"

namespace norvak_app {
namespace fs = std::filesystem;

namespace {

// Pictures are shown at most this wide when inserted, as the picker's.
constexpr float kInsertedImageWidthPt = 500.0F;

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) {
    return {};
  }
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

// The folder a remembered-folder file names, when it still exists.
std::optional<std::string> remembered(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (base::utf8_lossy(text) != text) {
    return std::nullopt;
  }
  text = trimmed(std::move(text));
  if (text.empty() || !is_dir(text)) {
    return std::nullopt;
  }
  return text;
}

void remember(const fs::path& file, std::string_view chosen) {
  const fs::path parent = fs::path(std::string(chosen)).parent_path();
  if (parent.empty() || parent == fs::path(std::string(chosen))) {
    return;
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << parent.string();
}

std::optional<std::string> choose(FileDialogs* dialogs, const FileDialogRequest& request) {
  if (dialogs == nullptr) {
    return std::nullopt;
  }
  auto path = dialogs->choose(request);
  if (!path || path->empty()) {
    return std::nullopt;
  }
  return base::utf8_lossy(*path);
}

std::optional<std::string> pick_document(AppState& state, FileDialogs* dialogs,
                                         FileDialogRequest request) {
  request.start_dir = dialog_start_dir(state);
  auto path = choose(dialogs, request);
  if (path) {
    remember_dialog_dir(*path);
  }
  return path;
}

} // namespace

fs::path last_dir_file() {
  return agent_core::data_dir() / "last_dir.txt";
}
fs::path last_image_dir_file() {
  return agent_core::data_dir() / "last_image_dir.txt";
}

std::optional<std::string> dialog_start_dir(const AppState& state) {
  if (const auto current = state.current_file.get(); current && !current->empty()) {
    const fs::path folder = fs::path(*current).parent_path();
    if (is_dir(folder)) {
      return folder.string();
    }
  }
  if (auto last = remembered(last_dir_file())) {
    return last;
  }
  // The user's home stands for the profile folder.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    const fs::path profile(home);
    if (is_dir(profile / "Documents")) {
      return (profile / "Documents").string();
    }
    if (is_dir(profile)) {
      return profile.string();
    }
  }
  return std::nullopt;
}

void remember_dialog_dir(std::string_view path) {
  remember(last_dir_file(), path);
}

std::optional<std::string> pick_file(AppState& state, FileDialogs* dialogs, bool word) {
  FileDialogRequest request;
  request.kind = "pick_file";
  if (word) {
    request.title = "İçe aktarılacak Word belgesini seçin (.docx)";
    request.filters = {{"Word belgesi", {"docx"}}};
  } else {
    request.title = "Bir belge seçin (UDF veya Word .docx)";
    request.filters = {{"Belgeler", {"udf", "usf", "docx"}},
                       {"UYAP UDF", {"udf", "usf"}},
                       {"Word belgesi", {"docx"}}};
  }
  return pick_document(state, dialogs, std::move(request));
}

std::optional<std::string> pick_save_path(AppState& state, FileDialogs* dialogs,
                                          const std::optional<std::string>& default_name) {
  FileDialogRequest request;
  request.kind = "pick_save_path";
  request.save = true;
  request.title = "Farklı kaydet";
  request.filters = {{"UYAP UDF", {"udf"}}, {"PDF", {"pdf"}}};
  request.suggested_name = default_name;
  return pick_document(state, dialogs, std::move(request));
}

std::optional<std::string> pick_pdf_path(AppState& state, FileDialogs* dialogs,
                                         const std::optional<std::string>& default_name) {
  FileDialogRequest request;
  request.kind = "pick_pdf_path";
  request.save = true;
  request.title = "PDF olarak dışa aktar";
  request.filters = {{"PDF", {"pdf"}}};
  request.suggested_name = default_name;
  return pick_document(state, dialogs, std::move(request));
}

std::optional<ImageOut> pick_image(AppState& state, FileDialogs* dialogs) {
  FileDialogRequest request;
  request.kind = "pick_image";
  request.title = "Bir görsel seçin";
  request.filters = {{"Görsel", {"png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp"}}};
  request.start_dir = remembered(last_image_dir_file());
  if (!request.start_dir) {
    request.start_dir = dialog_start_dir(state);
  }
  const auto path = choose(dialogs, request);
  if (!path) {
    return std::nullopt;
  }
  remember(last_image_dir_file(), *path);
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  return imgopt::prepare_inserted_image(bytes, kInsertedImageWidthPt);
}

std::string clip_read_text(Clipboard* clipboard) {
  if (clipboard == nullptr) {
    return {};
  }
  auto text = clipboard->read_text();
  if (!text) {
    return {};
  }
  // A text is cut at its first zero character, as a C string would be.
  if (const auto zero = text->find('\0'); zero != std::string::npos) {
    text->resize(zero);
  }
  return base::utf8_lossy(*text);
}

std::string clip_read_html(Clipboard* clipboard) {
  if (clipboard == nullptr) {
    return {};
  }
  auto html = clipboard->read_html();
  if (!html) {
    return {};
  }
  if (const auto zero = html->find('\0'); zero != std::string::npos) {
    html->resize(zero);
  }
  return base::utf8_lossy(*html);
}

std::optional<ImageOut> clip_read_image(Clipboard* clipboard) {
  if (clipboard == nullptr) {
    return std::nullopt;
  }
  const auto png = clipboard->read_png();
  if (!png || png->empty()) {
    return std::nullopt;
  }
  return imgopt::prepare_inserted_image(*png, kInsertedImageWidthPt);
}

std::expected<std::monostate, std::string> clip_write_text(Clipboard* clipboard,
                                                           std::string_view text) {
  if (clipboard == nullptr) {
    return std::unexpected(std::string(kClipboardUnsupported));
  }
  if (auto done = clipboard->write_text(text); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return std::monostate();
}

std::expected<std::monostate, std::string> clip_write_html(Clipboard* clipboard,
                                                           std::string_view html,
                                                           std::string_view plain,
                                                           std::string_view rtf) {
  const std::string payload = html_clipboard_payload(html);
  if (clipboard == nullptr) {
    return std::unexpected(std::string(kClipboardUnsupported));
  }
  if (auto done = clipboard->write_rich(html_clipboard_document(payload), plain, rtf); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return std::monostate();
}

// The payload's pieces, fixed byte for byte.
namespace {
constexpr std::string_view kPrefix =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:w=\"urn:schemas-microsoft-com:office:word\" "
    "xmlns=\"http://www.w3.org/TR/REC-html40\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
    "<style>\r\n"
    "<!--\r\n"
    "p.MsoNormal, li.MsoNormal, div.MsoNormal\r\n"
    "\t{margin:0cm; font-size:12.0pt; font-family:\"Times New Roman\",serif;}\r\n"
    "-->\r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<!--StartFragment-->";
constexpr std::string_view kSuffix = "<!--EndFragment-->\r\n</body>\r\n</html>";
constexpr std::size_t kHeaderBytes = 105;
static_assert(kPrefix.size() == 403);
static_assert(kSuffix.size() == 36);

std::string offset10(std::size_t n) {
  std::string digits = std::to_string(n);
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}
} // namespace

std::string html_clipboard_payload(std::string_view fragment) {
  const std::size_t start_fragment = kHeaderBytes + kPrefix.size();
  const std::size_t end_fragment = start_fragment + fragment.size();
  std::string out = "Version:0.9\r\nStartHTML:" + offset10(kHeaderBytes) +
                    "\r\nEndHTML:" + offset10(end_fragment + kSuffix.size()) +
                    "\r\nStartFragment:" + offset10(start_fragment) +
                    "\r\nEndFragment:" + offset10(end_fragment) + "\r\n";
  out.reserve(out.size() + kPrefix.size() + fragment.size() + kSuffix.size());
  out += kPrefix;
  out += fragment;
  out += kSuffix;
  return out;
}

std::string_view html_clipboard_document(std::string_view payload) {
  return payload.size() > kHeaderBytes ? payload.substr(kHeaderBytes) : std::string_view();
}

} // namespace norvak_app
