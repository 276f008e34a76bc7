// GTK bodies of the file dialogs and the clipboard.
#include "app/shell/gtk_desktop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace norvak_app {
namespace {

template <typename T, void (*F)(T*)> struct Deleter {
  void operator()(T* p) const { F(p); }
};
void unref_object(GObject* o) {
  g_object_unref(o);
}
void free_chars(char* p) {
  g_free(p);
}
using CharsPtr = std::unique_ptr<char, Deleter<char, free_chars>>;

// "*.[uU][dD][fF]": the filter matches the extension in any case.
std::string any_case_pattern(std::string_view ext) {
  std::string out = "*.";
  for (const char c : ext) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) != 0) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// What the clipboard owner hands out: one buffer per target.
struct Offer {
  std::string html;
  std::string rtf;
  std::string text;
};

enum Target : guint { kHtml = 1, kRtf = 2, kText = 3 };

void offer_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  const auto* offer = static_cast<const Offer*>(user);
  const std::string* bytes = info == kHtml ? &offer->html : info == kRtf ? &offer->rtf : nullptr;
  if (bytes == nullptr) {
    gtk_selection_data_set_text(data, offer->text.data(), static_cast<gint>(offer->text.size()));
    return;
  }
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(bytes->data()),
                         static_cast<gint>(bytes->size()));
}

void offer_clear(GtkClipboard*, gpointer user) {
  delete static_cast<Offer*>(user);
}

GtkClipboard* system_clipboard() {
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// The targets the owner offers, asked of it at this moment. The list GTK
// keeps (gtk_clipboard_wait_for_targets, wait_is_target_available) stays
// until the event of a new owner is handled: right after another program
// copied it still names what was there before, while GTK's image and text
// reads ask the new owner. One read decides from one owner's list.
std::vector<GdkAtom> offered_targets() {
  std::vector<GdkAtom> out;
  GtkSelectionData* data =
      gtk_clipboard_wait_for_contents(system_clipboard(), gdk_atom_intern_static_string("TARGETS"));
  if (data == nullptr) {
    return out;
  }
  GdkAtom* atoms = nullptr;
  gint count = 0;
  if (gtk_selection_data_get_targets(data, &atoms, &count) == TRUE && atoms != nullptr) {
    out.assign(atoms, atoms + count);
  }
  g_free(atoms);
  gtk_selection_data_free(data);
  return out;
}

bool offers(const std::vector<GdkAtom>& offered, GdkAtom target) {
  return std::find(offered.begin(), offered.end(), target) != offered.end();
}

using SelectionPtr =
    std::unique_ptr<GtkSelectionData, Deleter<GtkSelectionData, gtk_selection_data_free>>;

std::optional<std::string> contents_of(GdkAtom target) {
  const SelectionPtr data(gtk_clipboard_wait_for_contents(system_clipboard(), target));
  if (!data) {
    return std::nullopt;
  }
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data.get(), &length);
  if (bytes == nullptr || length <= 0) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// Only a target the owner lists: some owners answer any request with what
// they hold, whatever was asked.
std::optional<std::string> read_target(const char* target) {
  const GdkAtom atom = gdk_atom_intern(target, FALSE);
  if (!offers(offered_targets(), atom)) {
    return std::nullopt;
  }
  return contents_of(atom);
}

// An image target of the list other than PNG that gdk-pixbuf reads (BMP,
// JPEG, ...), read and handed on as PNG.
std::optional<std::vector<uint8_t>> other_image_as_png(const std::vector<GdkAtom>& offered,
                                                       GdkAtom png) {
  for (GdkAtom target : offered) {
    if (target == png || gtk_targets_include_image(&target, 1, FALSE) == FALSE) {
      continue;
    }
    const SelectionPtr data(gtk_clipboard_wait_for_contents(system_clipboard(), target));
    GdkPixbuf* pixbuf = data ? gtk_selection_data_get_pixbuf(data.get()) : nullptr;
    if (pixbuf == nullptr) {
      continue;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    const gboolean ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    if (ok == FALSE || buffer == nullptr) {
      g_free(buffer);
      return std::nullopt;
    }
    std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(buffer),
                             reinterpret_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    return out;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> GtkFileDialogs::choose(const FileDialogRequest& request) {
  const GtkFileChooserAction action =
      request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), parent_, action, request.save ? "_Kaydet" : "_Aç", "_Vazgeç");
  const std::unique_ptr<GObject, Deleter<GObject, unref_object>> owner(G_OBJECT(dialog));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
  }
  if (request.start_dir) {
    gtk_file_chooser_set_current_folder(chooser, request.start_dir->c_str());
  }
  if (request.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.suggested_name) {
      gtk_file_chooser_set_current_name(chooser, request.suggested_name->c_str());
    }
  }
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) != GTK_RESPONSE_ACCEPT) {
    return std::nullopt;
  }
  const CharsPtr name(gtk_file_chooser_get_filename(chooser));
  if (!name) {
    return std::nullopt;
  }
  // The file system's bytes as UTF-8; the command replaces what is not.
  const CharsPtr utf8(g_filename_to_utf8(name.get(), -1, nullptr, nullptr, nullptr));
  return std::string(utf8 ? utf8.get() : name.get());
}

std::optional<std::string> GtkClipboardAccess::read_text() {
  const CharsPtr text(gtk_clipboard_wait_for_text(system_clipboard()));
  if (!text) {
    return std::nullopt;
  }
  return std::string(text.get());
}

std::optional<std::string> GtkClipboardAccess::read_html() {
  return read_target("text/html");
}

std::optional<std::vector<uint8_t>> GtkClipboardAccess::read_png() {
  // The PNG the owner offers is handed on as it is, byte for byte; only an
  // owner without one has its picture converted.
  const std::vector<GdkAtom> offered = offered_targets();
  const GdkAtom png = gdk_atom_intern_static_string("image/png");
  if (offers(offered, png)) {
    if (auto bytes = contents_of(png)) {
      return std::vector<uint8_t>(bytes->begin(), bytes->end());
    }
  }
  return other_image_as_png(offered, png);
}

std::expected<void, std::string> GtkClipboardAccess::write_text(std::string_view text) {
  gtk_clipboard_set_text(system_clipboard(), text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_set_can_store(system_clipboard(), nullptr, 0);
  return {};
}

std::expected<void, std::string> GtkClipboardAccess::write_rich(std::string_view html_document,
                                                                std::string_view plain,
                                                                std::string_view rtf) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, kHtml);
  if (!rtf.empty()) {
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/rtf"), 0, kRtf);
    gtk_target_list_add(list, gdk_atom_intern_static_string("application/rtf"), 0, kRtf);
  }
  gtk_target_list_add_text_targets(list, kText);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/plain;charset=utf-8"), 0, kText);
  gint count = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto* offer = new Offer{std::string(html_document), std::string(rtf), std::string(plain)};
  const gboolean ok = gtk_clipboard_set_with_data(
      system_clipboard(), entries, static_cast<guint>(count), offer_get, offer_clear, offer);
  gtk_target_table_free(entries, count);
  if (ok == FALSE) {
    delete offer;
    return std::unexpected(std::string("Unknown error while interacting with the clipboard: "
                                       "Could not place the specified text to the clipboard"));
  }
  // A clipboard manager may keep the content after the window closes.
  gtk_clipboard_set_can_store(system_clipboard(), nullptr, 0);
  return {};
}

} // namespace norvak_app
