// The least window our platform can show a page of text in: a GTK window
// holding one WebKitGTK view of a static page (white paper, black text, no
// script), the same toolkit and webview as norvak-app. app_startup_bench
// starts it beside norvak-app and LibreOffice, so that the memory row shows
// what the webview costs before the program adds anything. It draws as
// norvak-app does: in the web process where the display has no GPU path.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/shell/drawing_path.h"

#include <string>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::string html = "<!doctype html><html><body style='margin:0;background:#6b6b6b'>"
                     "<div style='width:794px;margin:24px auto;padding:72px;box-sizing:border-box;"
                     "background:#fff;color:#000;font:16px serif'>";
  for (int i = 0; i < 24; ++i) {
    html += "<p>Davacı vekili dava dilekçesinde özetle; müvekkilinin davalı şirkete ait işyerinde "
            "çalıştığını, iş akdinin haklı bir neden olmaksızın feshedildiğini ileri sürmüştür.</p>";
  }
  html += "</div></body></html>";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  WebKitSettings* settings = webkit_settings_new();
  if (!norvak_app::hardware_drawing_path(gdk_display_get_default())) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
