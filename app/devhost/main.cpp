// norvak-devhost: the test host. It links the program's real command layer
// and serves it over HTTP on 127.0.0.1 for the page in a browser and for
// tests, or runs a script of calls.
//
//   norvak-devhost [--port N] [--port-file FILE] [--web DIR] [--trace-calls]
//                  [--update-server FILE]
//   norvak-devhost --script [FILE] [--trace-calls]
//
// --update-server names a JSON file {"manifest_url", "manifest_public_key",
// "ca_file"} that puts a test's loopback update server, its signing key and
// the CA of its certificate in place of the maker's (the program itself has
// no such switch: its update server and key are build settings).
// --web names the folder of the page's built files (default: the build
// tree's web/dist), served at / with the client library injected.
// --port 0 (the default) takes any free port. Every request needs this
// run's key (see http_host.h). --port-file writes the port and the key, one
// a line, to FILE (mode 0600) once the server accepts connections, and the
// address alone goes to standard output ("norvak-devhost
// http://127.0.0.1:<port>/"); without --port-file the address a browser
// opens, key included, goes there once. SIGINT and SIGTERM stop it. The
// data folder is the program's ($XDG_DATA_HOME).
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent-core/settings.h"
#include "app/commands/word_import.h"
#include "app/devhost/http_host.h"
#include "app/devhost/script_runner.h"
#include "app/services/app_state.h"
#include "app/services/atomic_write.h"
#include "app/services/trace.h"
#include "snapshot/fontset_system.h"

namespace {

struct Options {
  int port = 0;
  std::string port_file;
#if defined(NR_WEB_DIST)
  std::string web_dir = NR_WEB_DIST;
#else
  std::string web_dir;
#endif
  bool trace_calls = false;
  bool script = false;
  std::string script_file;
  std::string update_server;
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      o.port = std::atoi(argv[++i]);
    } else if (a == "--port-file" && i + 1 < argc) {
      o.port_file = argv[++i];
    } else if (a == "--web" && i + 1 < argc) {
      o.web_dir = argv[++i];
    } else if (a == "--update-server" && i + 1 < argc) {
      o.update_server = argv[++i];
    } else if (a == "--trace-calls") {
      o.trace_calls = true;
    } else if (a == "--script") {
      o.script = true;
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        o.script_file = argv[++i];
      }
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// `text` as the whole of `path`, readable by this user alone: written under
// a temporary name that mkstemp makes 0600 and renamed into place, so a
// reader finds the file whole or not at all.
bool write_private_file(const std::string& path, std::string_view text) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return false;
  }
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
  }
  return ok;
}

// The update server of --update-server; false when the file is not such an
// object.
bool use_update_server(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const auto server = nlohmann::json::parse(in, nullptr, false);
  if (!server.is_object()) {
    return false;
  }
  agent_core::Settings s = agent_core::settings();
  for (auto [key, field] : {std::pair{"manifest_url", &s.manifest_url},
                            std::pair{"manifest_public_key", &s.manifest_public_key},
                            std::pair{"ca_file", &s.ca_file}}) {
    const auto it = server.find(key);
    if (it == server.end() || !it->is_string()) {
      return false;
    }
    *field = it->get<std::string>();
  }
  agent_core::set_settings(std::move(s));
  return true;
}

} // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "kullanım: norvak-devhost [--port N] [--port-file DOSYA] "
                         "[--web KLASÖR] [--trace-calls] [--update-server DOSYA] | "
                         "--script [DOSYA] [--trace-calls]\n");
    return 2;
  }
  if (!options->update_server.empty() && !use_update_server(options->update_server)) {
    std::fprintf(stderr, "güncelleme sunucusu dosyası okunamadı: %s\n",
                 options->update_server.c_str());
    return 2;
  }
  norvak_app::install_panic_hook();
  auto fonts = snapshot::fontset::FontSet::system();
  if (!fonts) {
    std::fprintf(stderr, "yazı tipleri yüklenemedi: %s\n", fonts.error().message.c_str());
    return 1;
  }
  norvak_app::AppState state(std::move(*fonts));
  norvak_app::install_word_import();

  if (options->script) {
    if (options->script_file.empty()) {
      return norvak_devhost::run_script(state, std::cin, std::cout, options->trace_calls);
    }
    std::ifstream in(options->script_file);
    if (!in) {
      std::fprintf(stderr, "betik açılamadı: %s\n", options->script_file.c_str());
      return 1;
    }
    return norvak_devhost::run_script(state, in, std::cout, options->trace_calls);
  }

  // The signals go to one waiting thread, not to whichever thread runs.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  norvak_devhost::HttpHost host(state, options->trace_calls, options->web_dir);
  if (host.key().empty()) {
    std::fprintf(stderr, "rastgele anahtar üretilemedi\n");
    return 1;
  }
  const int port = host.bind(options->port);
  if (port < 0) {
    std::fprintf(stderr, "127.0.0.1:%d dinlenemiyor\n", options->port);
    return 1;
  }
  std::thread stopper([&host, stop_signals] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    host.stop();
  });
  stopper.detach();
  if (options->port_file.empty()) {
    std::printf("norvak-devhost http://127.0.0.1:%d/?key=%s\n", port, host.key().c_str());
  } else {
    std::printf("norvak-devhost http://127.0.0.1:%d/\n", port);
    if (!write_private_file(options->port_file, std::to_string(port) + "\n" + host.key() + "\n")) {
      std::fprintf(stderr, "port dosyası yazılamadı: %s\n", options->port_file.c_str());
      return 1;
    }
  }
  std::fflush(stdout);
  return host.serve() ? 0 : 1;
}
