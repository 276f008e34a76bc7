// The interface's font on Linux. The page's style sheets ask for the
// Windows interface font, then system-ui; where the host names the desktop's
// own interface font as the page's --ui-font, WebKitGTK finds it at once,
// whereas a missing "Segoe UI" and its system-ui lookups held the page's
// first layout up by about 70 ms of the start.
#pragma once

#include <string>
#include <string_view>

namespace norvak_app {

// The user style sheet that gives the page's --ui-font the families of a
// GTK font name ("Cantarell 11"), ahead of sans-serif; empty when it names
// none. Only letters, digits, spaces and "-_." of a family are kept.
std::string ui_font_style(std::string_view gtk_font_name);

// GTK's gtk-font-name setting of the default screen; empty without one.
std::string desktop_font_name();

} // namespace norvak_app
