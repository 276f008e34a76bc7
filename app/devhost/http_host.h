// The test host's HTTP side, on 127.0.0.1 only:
//   POST /ipc/<command>       one IPC call; a body of type
//                             application/octet-stream is the raw request
//                             body, any other body is the JSON payload (an
//                             empty one is null). 200 with the JSON answer
//                             (application/json) or the raw answer
//                             (application/octet-stream); 400 with the
//                             error text as a JSON string for a rejection.
//   GET  /events              host events as server-sent events
//                             ("event: <name>", "data: <JSON payload>").
//   GET  /wasm, /font/<i>, /bgmodule/<id>, /page/<doc>/<page>/<scale>/<ver>
//                             the scheme's routes, as the program serves them.
//   GET  /, /<file>           the page's files from the web folder; the page
//                             (index.html) gets the client library
//                             (/__devhost/client.js) injected before its
//                             own scripts.
//   POST /devhost/queue/<kind> queues a JSON answer for the headless window.
//   POST /devhost/emit/<event> sends a host event with the JSON body.
//   POST /devhost/hold/<command>, /devhost/release/<command>
//                             holds the calls of a command unanswered until
//                             released (a hang of the host, for tests).
//   GET  /devhost/stats       {"calls":…,"answers":…,"dropped":…,
//                              "commands":{"<name>":<calls>,…}}.
//   GET  /devhost/window      the headless window's state.
//   GET  /devhost/clipboard, POST /devhost/clipboard
//                             the in-memory clipboard's formats
//                             {text, html, rtf, png_base64}.
//   GET  /devhost/dialogs     the file dialogs shown, with their answers
//                             (queued under /devhost/queue/<command>).
//   GET  /devhost/args/<command>
//                             the JSON arguments of the command's latest
//                             call (null before one; never kept for a
//                             command that carries a secret).
// Every request must name this host (Host 127.0.0.1:<port> or
// localhost:<port>) and come from no other web origin, so a page on another
// site cannot call the commands; and it must carry this run's key, so that
// no other local user (who can reach 127.0.0.1 too) acts as the user who
// started the host: 403 otherwise. The key goes as the header
// X-Norvak-Devhost-Key or as the cookie norvak-devhost-<port>; a GET of a
// page route with ?key=<key> sets that cookie and is sent on to the same
// path without the key, which is how a browser's first URL hands it over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/devhost/headless_window.h"
#include "app/devhost/shell_standin.h"
#include "app/ipc/dispatcher.h"
#include "app/ipc/runtime.h"

namespace httplib {
class Server;
struct Request;
} // namespace httplib

namespace norvak_devhost {

// The subscribers of the event stream.
class EventHub {
public:
  struct Subscriber {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> frames;
    bool closed = false;
  };
  std::shared_ptr<Subscriber> subscribe();
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
  void publish(std::string_view event, std::string_view payload_json);
  void close_all();

private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

class HttpHost {
public:
  // `web_dir`: the folder of the page's built files (empty: none served).
  HttpHost(norvak_app::AppState& state, bool trace_calls, std::filesystem::path web_dir = {});
  ~HttpHost();
  HttpHost(const HttpHost&) = delete;
  HttpHost& operator=(const HttpHost&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port); the port, or -1.
  int bind(int port);
  // This run's key (64 hexadecimal digits from the kernel's random source),
  // empty when none could be drawn: then every request is refused.
  const std::string& key() const { return key_; }
  // The cookie that carries the key: "norvak-devhost-<port>" (cookies are
  // shared by every port of a host name, so each host reads only its own).
  std::string cookie_name() const;
  // Serves until stop(); call after bind.
  bool serve();
  void stop();

  HeadlessWindow& window() { return window_; }

private:
  void install_routes();
  bool authorised(const httplib::Request& req) const;
  void install_page_routes();
  void count_call(const std::string& name);
  void keep_args(const std::string& name, const norvak_app::ipc::Json& args);
  void wait_while_held(const std::string& name);

  // In this order, so that what answers calls goes first: the server, then
  // the main loop, then the runtime (which still answers the calls in it).
  std::atomic<uint64_t> calls_{0};
  std::atomic<uint64_t> answers_{0};
  EventHub hub_;
  HeadlessWindow window_;
  ShellStandIn shell_;
  std::filesystem::path web_dir_;
  std::mutex counts_mutex_;
  std::map<std::string, uint64_t, std::less<>> command_calls_;
  std::map<std::string, norvak_app::ipc::Json, std::less<>> last_args_;
  std::mutex hold_mutex_;
  std::condition_variable released_;
  std::set<std::string, std::less<>> held_;
  bool stopping_ = false;
  norvak_app::Runtime runtime_;
  norvak_app::ipc::Host host_;
  // The "main thread": synchronous commands run here one at a time, as on
  // the GTK loop of the program.
  norvak_app::ThreadPool main_loop_{1, 1};
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::string key_;
};

} // namespace norvak_devhost
