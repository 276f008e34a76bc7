// file:// URIs to paths (GLib decodes the escapes; other hosts are refused).
#include "app/shell/drop_paths.h"

#include <glib.h>

#include "app/ipc/ipc_json.h"

namespace norvak_app::shell {

std::vector<std::string> paths_from_uris(std::span<const std::string> uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // file://otherhost/... names a file of another machine, not this path.
    const std::string_view h = host != nullptr ? host : "";
    if (path != nullptr && (h.empty() || h == "localhost" || h == g_get_host_name())) {
      paths.emplace_back(path);
    }
    g_free(path);
    g_free(host);
  }
  return paths;
}

std::string drag_drop_payload(std::string_view type, std::span<const std::string> paths) {
  ipc::OrderedJson j = ipc::OrderedJson::object();
  j["type"] = std::string(type);
  j["paths"] = ipc::OrderedJson::array();
  for (const std::string& p : paths) {
    j["paths"].push_back(p);
  }
  return j.dump(-1, ' ', false, ipc::OrderedJson::error_handler_t::replace);
}

} // namespace norvak_app::shell
