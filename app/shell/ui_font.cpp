/*
 * Turns a GTK font name into a one-rule style sheet: Pango separates the families from style and
 * size, then each family is filtered and quoted.
 */
#include "app/shell/ui_font.h"

#include <gtk/gtk.h>
#include <pango/pango.h>

#include <memory>

namespace norvak_app {
namespace {

std::string css_family(std::string_view family) {
  std::string out;
  for (const char c : family) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass so UTF-8 letters stay whole; dropping quotes and backslashes keeps a
    // family inside its CSS string.
    if (u >= 0x80 || g_ascii_isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '.') {
      out += c;
    }
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) {
    return {};
  }
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string ui_font_style(std::string_view gtk_font_name) {
  const std::string name(gtk_font_name);
  // Owns the family text that the loop below views, so it must outlive the loop.
  const std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> desc(
      pango_font_description_from_string(name.c_str()), pango_font_description_free);
  const char* families = desc ? pango_font_description_get_family(desc.get()) : nullptr;
  if (families == nullptr || !g_utf8_validate(families, -1, nullptr)) {
    return {};
  }
  std::string list;
  std::string_view rest(families);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string family = css_family(rest.substr(0, comma));
    if (!family.empty()) {
      // The trailing comma lets sans-serif follow: "Cantarell 11" gives 'Cantarell', sans-serif.
      list += "'" + family + "', ";
    }
    // For the last family, npos + 1 would wrap to 0 and repeat it forever.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  if (list.empty()) {
    return {};
  }
  return ":root { --ui-font: " + list + "sans-serif; }";
}

std::string desktop_font_name() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) {
    return {};
  }
  gchar* name = nullptr;
  // GObject hands back a copy, which is freed below.
  g_object_get(settings, "gtk-font-name", &name, nullptr);
  std::string out = name != nullptr ? name : "";
  g_free(name);
  return out;
}

} // namespace norvak_app
