// The test host's server over cpp-httplib.
#include "app/devhost/http_host.h"

#include <httplib.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>

#include "app/ipc/command_table.h"
#include "app/services/engine_module.h"
#include "app/services/scheme.h"
#include "app/services/scheme_source.h"
#include "base/base64.h"
#include "udf-pkcs11/secret.h"

#if defined(NR_DEVHOST_CLIENT)
// Runs a local HTTP server through which a page or a script calls the program's commands, receives
// its events and steers the headless window. A server thread posts each decoded call to the single
// main loop and waits on a future for the answer. Events go the other way: the window's sink
// publishes them to the hub, which queues a frame for each subscribed stream. A check of host,
// origin and key comes before the routes. The constructor installs the routes; bind must then
// precede serve, because the checks and the cookie name use the bound port.
__asm__(".section .rodata.norvak_devhost_client,\"a\"\n"
        ".globl nr_devhost_client_begin\n"
        ".hidden nr_devhost_client_begin\n"
        "nr_devhost_client_begin:\n"
        ".incbin \"" NR_DEVHOST_CLIENT "\"\n"
        ".globl nr_devhost_client_end\n"
        ".hidden nr_devhost_client_end\n"
        "nr_devhost_client_end:\n"
        ".previous\n");
// The two labels mark the start and end of the embedded bytes. No zero byte is added after them,
// so the length has to come from the two addresses.
extern "C" __attribute__((visibility("hidden"))) const char nr_devhost_client_begin[];
extern "C" __attribute__((visibility("hidden"))) const char nr_devhost_client_end[];
#endif

namespace norvak_devhost {
namespace {

using norvak_app::ipc::Answer;
using norvak_app::ipc::Json;

constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr std::string_view kKeyHeader = "X-Norvak-Devhost-Key";
constexpr std::string_view kKeyParam = "key";
// Connections served at once: the clients of a test, their event streams,
// and the page's parallel font fetches.
constexpr std::size_t kServerThreads = 48;

// The blank line ends the event. The payload must hold no raw line break, since that would end the
// data field early; compact JSON has none, as it writes a line break within a string as an escape.
std::string sse_frame(std::string_view event, std::string_view payload_json) {
  std::string frame = "event: ";
  frame += event;
  frame += "\ndata: ";
  frame += payload_json;
  frame += "\n\n";
  return frame;
}

void send_json(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_content(json, "application/json");
}

void send_rejection(httplib::Response& res, const std::string& text) {
  // An error text can carry bytes that are not valid UTF-8, for which dump would throw by default;
  // the replace handler puts a substitute character there instead.
  send_json(res, 400, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The client library, built into the program.
std::string_view client_library() {
#if defined(NR_DEVHOST_CLIENT)
  return {nr_devhost_client_begin, nr_devhost_client_end};
#else
  // Without the embedded file the script route answers with an empty body, so the injected tag
  // still loads.
  return {};
#endif
}

constexpr std::string_view kClientTag = "<script src=\"/__devhost/client.js\"></script>\n";

// The page with the client library's script first in its head (after the
// character set, which must come first).
std::string inject_client(std::string html) {
  std::size_t at = html.find("<meta charset");
  if (at != std::string::npos) {
    at = html.find('>', at);
  } else {
    at = html.find("<head");
    at = at == std::string::npos ? std::string::npos : html.find('>', at);
  }
  // For a page that starts with "<head>" and has no charset tag, the '>' is at 5 and the script
  // goes in at 6. With neither tag found, or no '>' after it, the script goes at the very start.
  html.insert(at == std::string::npos ? 0 : at + 1, "\n" + std::string(kClientTag));
  return html;
}

std::string_view content_type(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".map", "application/json"},
  };
  // Only the end of the name counts, and case matters: "app.js.map" is served as JSON, while
  // "A.PNG" falls through to the general type.
  for (const auto& [ext, type] : kTypes) {
    if (name.ends_with(ext)) {
      return type;
    }
  }
  return "application/octet-stream";
}

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 32 bytes of the kernel's random source as hexadecimal digits; empty when
// the source fails.
std::string draw_key() {
  std::array<uint8_t, 32> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from what it already has. Any other error gives up with an empty key rather than a
    // partly random one.
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {};
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (uint8_t b : bytes) {
    // High half first: the byte 0xA7 becomes "a7", so 32 bytes give 64 digits.
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

// Compares in time independent of where the texts differ, so that the
// answer's timing tells a guesser nothing about the key.
bool same_key(std::string_view given, std::string_view key) {
  // An empty key must match nothing; otherwise a failed draw would let an empty header value
  // through. Equal sizes also keep the loop below within both texts.
  if (key.empty() || given.size() != key.size()) {
    return false;
  }
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // A differing bit, once set, stays set, so the loop runs to the end and the result is zero
    // only if every character agreed.
    diff |= static_cast<unsigned char>(given[i] ^ key[i]);
  }
  return diff == 0;
}

// The value of cookie `name` in a Cookie header ("a=1; b=2"), or empty.
std::string_view cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    // For "a=1; b=2" and the name "b", the first round cuts off "a=1" and leaves " b=2"; the
    // second drops the space and returns "2".
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (pair.starts_with(' ')) {
      pair.remove_prefix(1);
    }
    // The '=' must follow the name directly, so that "norvak-devhost-80" does not match the cookie
    // "norvak-devhost-8080" of another port.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
  }
  return {};
}

} // namespace

std::shared_ptr<EventHub::Subscriber> EventHub::subscribe() {
  // Nobody else knows this subscriber yet, so its first frame needs no lock and comes ahead of any
  // event.
  auto s = std::make_shared<Subscriber>();
  s->frames.push_back(": norvak-devhost\n\n"); // opens the stream at once
  std::lock_guard lock(mutex_);
  subscribers_.push_back(s);
  return s;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  std::lock_guard lock(mutex_);
  std::erase(subscribers_, subscriber);
}

void EventHub::publish(std::string_view event, std::string_view payload_json) {
  const std::string frame = sse_frame(event, payload_json);
  // The hub's mutex is taken before a subscriber's, here and in close_all, and the stream takes
  // only the subscriber's own, so the two cannot deadlock. Holding it over the whole loop also
  // gives all subscribers the events in the same order.
  std::lock_guard lock(mutex_);
  for (const auto& s : subscribers_) {
    {
      std::lock_guard one(s->mutex);
      s->frames.push_back(frame);
    }
    s->ready.notify_all();
  }
}

void EventHub::close_all() {
  std::lock_guard lock(mutex_);
  for (const auto& s : subscribers_) {
    {
      std::lock_guard one(s->mutex);
      s->closed = true;
    }
    s->ready.notify_all();
  }
}

// Members are built in the order of their declaration, so window_ exists before shell_. Its
// callbacks may name shell_ because the window only stores them here and runs them later.
HttpHost::HttpHost(norvak_app::AppState& state, bool trace_calls, std::filesystem::path web_dir)
    : window_([this](std::string_view event,
                     std::string_view payload) { hub_.publish(event, payload); },
              [this] { shell_.mark_shown(); }, [this](bool on) { shell_.mark_fullscreen(on); }),
      shell_(state), web_dir_(std::move(web_dir)), host_{state, runtime_, nullptr, trace_calls},
      server_(std::make_unique<httplib::Server>()), key_(draw_key()) {
  install_routes();
  install_page_routes();
}

void HttpHost::count_call(const std::string& name) {
  std::lock_guard lock(counts_mutex_);
  ++command_calls_[name];
}

void HttpHost::keep_args(const std::string& name, const norvak_app::ipc::Json& args) {
  std::lock_guard lock(counts_mutex_);
  last_args_[name] = args;
}

void HttpHost::wait_while_held(const std::string& name) {
  std::unique_lock lock(hold_mutex_);
  // Waits on the server thread, before the call reaches the main loop, so holding one command does
  // not block the others. stopping_ ends the wait too; without it a command that is never released
  // would keep its thread through shutdown.
  released_.wait(lock, [&] { return stopping_ || !held_.contains(name); });
}

HttpHost::~HttpHost() {
  stop();
}

// Meaningful only after bind has set the port: with 8123 it gives "norvak-devhost-8123".
std::string HttpHost::cookie_name() const {
  return "norvak-devhost-" + std::to_string(port_);
}

bool HttpHost::authorised(const httplib::Request& req) const {
  const std::string header(kKeyHeader);
  // A key header decides alone: if it is wrong, the request is refused even when the cookie would
  // be right.
  if (req.has_header(header)) {
    return same_key(req.get_header_value(header), key_);
  }
  for (std::size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i) {
    // cookie_value returns a view into this text, so the copy has to live until the comparison is
    // done.
    const std::string cookies = req.get_header_value("Cookie", i);
    if (same_key(cookie_value(cookies, cookie_name()), key_)) {
      return true;
    }
  }
  return false;
}

int HttpHost::bind(int port) {
  // Port 0 takes whatever port the system gives; another number gets exactly that port or -1.
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                    : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  return port_;
}

bool HttpHost::serve() {
  return server_->listen_after_bind();
}

void HttpHost::stop() {
  {
    // Set under the mutex so that a waiter cannot test the flag, miss the notification and then
    // sleep on.
    std::lock_guard lock(hold_mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  // Held calls and open streams occupy worker threads, which the server joins before listening
  // returns. They are therefore let go before the server is told to stop.
  hub_.close_all();
  if (server_->is_running()) {
    server_->stop();
  }
}

void HttpHost::install_routes() {
  httplib::Server& svr = *server_;
  // The server takes ownership of the pool returned here.
  svr.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  svr.set_keep_alive_max_count(1000);

  // Only this host's own origin, and only with this run's key.
  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string port = std::to_string(port_);
    const std::string host = req.get_header_value("Host");
    // The port is part of the match: on 8123, "localhost:8123" passes and "localhost" does not.
    // Origin may be missing, as in a plain page visit or a script outside the browser, but if sent
    // it must match as well.
    const bool host_ok = host == "127.0.0.1:" + port || host == "localhost:" + port;
    const bool origin_ok = !req.has_header("Origin") ||
                           req.get_header_value("Origin") == "http://127.0.0.1:" + port ||
                           req.get_header_value("Origin") == "http://localhost:" + port;
    if (!host_ok || !origin_ok) {
      res.status = 403;
      res.set_content("yalnızca bu sunucunun kendi sayfası", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (authorised(req)) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    const std::string param(kKeyParam);
    if (req.method == "GET" && req.has_param(param) && same_key(req.get_param_value(param), key_)) {
      // The key leaves the address bar, and the browser keeps it where the
      // page's scripts cannot read it.
      res.set_header("Set-Cookie",
                     cookie_name() + "=" + key_ + "; Path=/; HttpOnly; SameSite=Strict");
      // The path holds no query, so the other parameters go along with the key:
      // "/index.html?key=...&a=1" leads to "/index.html".
      res.set_redirect(req.path, 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    res.status = 403;
    res.set_content("yetkisiz: bu sunucunun anahtarı gerekli", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });

  svr.Post(R"(/ipc/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    norvak_app::ipc::Call call;
    call.name = req.matches[1];
    call.window = &window_;
    // Looked up before the body is read, because it decides whether the arguments are kept and
    // whether the body is wiped. An unknown command counts as not secret.
    const bool secret = [&] {
      const auto* spec = norvak_app::ipc::find_command(call.name);
      return spec != nullptr && spec->secret;
    }();
    if (req.get_header_value("Content-Type").starts_with("application/octet-stream")) {
      // A copy, so that wiping the request's body further down leaves the call's payload intact.
      call.payload.value = std::vector<uint8_t>(req.body.begin(), req.body.end());
    } else {
      auto json = norvak_app::ipc::parse_payload(req.body);
      if (!json) {
        send_rejection(res, "IPC gövdesi JSON değil: " + json.error());
        return;
      }
      if (!secret) {
        keep_args(call.name, *json);
      }
      call.payload.value = std::move(*json);
    }
    if (secret) {
      // The request as received holds the secret too; only the decoded
      // call may keep it, and the dispatcher wipes that.
      udf_pkcs11::secure_wipe(const_cast<std::string&>(req.body));
    }
    // Counted after decoding, so a malformed body does not show in the statistics, and before the
    // hold, so a test can see that a held call has arrived.
    ++calls_;
    count_call(call.name);
    wait_while_held(call.name);
    // Shared with the callback, so the promise lives as long as the callback does, even once this
    // handler has returned. It takes one answer: a second set_value would throw.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> done = answer->get_future();
    call.respond = [this, answer](Answer a) {
      // Raised before the future is fulfilled, so a client that has its reply finds it already
      // counted.
      ++answers_;
      answer->set_value(std::move(a));
    };
    main_loop_.post([this, call = std::move(call)]() mutable {
      if (!ShellStandIn::keeps(call.name) && norvak_app::ipc::invoke_dispatcher(host_, call)) {
        return;
      }
      auto standin = shell_.answer(call.name, call.payload,
                                   [this](std::string_view event, std::string_view payload) {
                                     window_.emit(event, payload);
                                   });
      call.respond(standin ? std::move(*standin)
                           : Answer::error(norvak_app::ipc::not_found_text(call.name)));
    });
    // Blocks one of the server's threads, not the main loop, until the command has answered.
    Answer a = done.get();
    switch (a.kind) {
    case Answer::Kind::json:
      send_json(res, 200, a.text);
      break;
    case Answer::Kind::bytes:
      res.status = 200;
      res.set_content(std::string(a.bytes.begin(), a.bytes.end()), "application/octet-stream");
      break;
    case Answer::Kind::error:
      send_rejection(res, a.text);
      break;
    }
  });

  svr.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    auto sub = hub_.subscribe();
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [sub](size_t, httplib::DataSink& sink) {
          std::string frame;
          {
            std::unique_lock lock(sub->mutex);
            sub->ready.wait_for(lock, kKeepAlive,
                                [&] { return sub->closed || !sub->frames.empty(); });
            // Tested before the frames, so closing ends the stream at once and drops what is still
            // queued.
            if (sub->closed) {
              sink.done();
              return true;
            }
            if (sub->frames.empty()) {
              // A comment line, which event stream clients ignore. On a quiet stream it is also
              // what reveals a client that has gone: the write fails, the stream ends and the
              // subscriber is removed.
              frame = ": keepalive\n\n";
            } else {
              frame = std::move(sub->frames.front());
              sub->frames.pop_front();
            }
          }
          // Written after the lock is released, so a slow client does not hold up publish.
          return sink.write(frame.data(), frame.size());
        },
        [this, sub](bool) { hub_.unsubscribe(sub); });
  });

  svr.Get(R"(/(wasm|font/.*|bgmodule/.*|page/.*))",
          [this](const httplib::Request& req, httplib::Response& res) {
            // Answered on the server thread, without a turn in the main loop.
            norvak_app::HostSchemeSource source(host_.state, norvak_app::engine_module());
            const norvak_app::SchemeResponse answer = norvak_app::serve_scheme(req.path, source);
            res.status = answer.status;
            std::string type = "application/octet-stream";
            for (const auto& [name, value] : answer.headers) {
              // set_content writes this header itself, so it is passed there instead of being
              // added here.
              if (name == "Content-Type") {
                type = value;
              } else {
                res.set_header(name, value);
              }
            }
            res.set_content(std::string(answer.body.begin(), answer.body.end()), type);
          });

  svr.Post(R"(/devhost/queue/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto json = norvak_app::ipc::parse_payload(req.body);
    if (!json) {
      send_rejection(res, json.error());
      return;
    }
    // The kind is not checked against the known commands; an answer that is never taken stays
    // queued.
    window_.queue(req.matches[1], std::move(*json));
    send_json(res, 200, "null");
  });

  // The in-memory clipboard: {text, html, rtf, png_base64}, each absent
  // when the format is not there; a POST replaces the whole content.
  svr.Get("/devhost/clipboard", [this](const httplib::Request&, httplib::Response& res) {
    const ClipboardContent c = window_.clipboard_content();
    Json out = Json::object();
    // Absent and empty stay distinct: an empty text is reported as "", a missing one has no
    // member.
    if (c.text) out["text"] = *c.text;
    if (c.html) out["html"] = *c.html;
    if (c.rtf) out["rtf"] = *c.rtf;
    if (c.png) out["png_base64"] = base::base64_encode(std::span<const uint8_t>(*c.png));
    send_json(res, 200, out.dump());
  });
  svr.Post("/devhost/clipboard", [this](const httplib::Request& req, httplib::Response& res) {
    auto json = norvak_app::ipc::parse_payload(req.body);
    if (!json || !json->is_object()) {
      send_rejection(res, json ? std::string("nesne bekleniyordu") : json.error());
      return;
    }
    ClipboardContent c;
    const auto text_of = [&](const char* key) -> std::optional<std::string> {
      const auto it = json->find(key);
      // A member of another type is treated like a missing one, so {"text": 5} clears the text
      // without a rejection.
      if (it == json->end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    c.text = text_of("text");
    c.html = text_of("html");
    c.rtf = text_of("rtf");
    if (const auto b64 = text_of("png_base64")) {
      // A picture that does not decode rejects the request before set_clipboard runs, so the
      // earlier content stays whole.
      auto png = base::base64_decode_strict(*b64);
      if (!png) {
        send_rejection(res, png.error().message);
        return;
      }
      c.png = std::move(*png);
    }
    window_.set_clipboard(std::move(c));
    send_json(res, 200, "null");
  });
  svr.Get("/devhost/dialogs", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, window_.dialogs_shown().dump());
  });

  svr.Get(R"(/devhost/args/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    // Held until the arguments are written out, because the iterator points into a map that other
    // calls change.
    std::lock_guard lock(counts_mutex_);
    const auto it = last_args_.find(std::string(req.matches[1]));
    send_json(res, 200, it == last_args_.end() ? "null" : it->second.dump());
  });

  svr.Post(R"(/devhost/emit/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto json = norvak_app::ipc::parse_payload(req.body);
    if (!json) {
      send_rejection(res, json.error());
      return;
    }
    window_.emit(std::string(req.matches[1]), json->dump());
    send_json(res, 200, "null");
  });

  svr.Get("/devhost/stats", [this](const httplib::Request&, httplib::Response& res) {
    Json stats = Json::object();
    // The counters are read one after another, not as one snapshot, so they can disagree while
    // calls are running.
    stats["calls"] = calls_.load();
    stats["answers"] = answers_.load();
    stats["dropped"] = norvak_app::ipc::dropped_answers();
    Json commands = Json::object();
    {
      std::lock_guard lock(counts_mutex_);
      for (const auto& [name, n] : command_calls_) {
        commands[name] = n;
      }
    }
    stats["commands"] = std::move(commands);
    send_json(res, 200, stats.dump());
  });

  svr.Post(R"(/devhost/(hold|release)/(.+))",
           [this](const httplib::Request& req, httplib::Response& res) {
             {
               std::lock_guard lock(hold_mutex_);
               if (req.matches[1] == "hold") {
                 // The names form a set, so holding a command twice still takes one release. Calls
                 // already past the wait are not affected.
                 held_.insert(req.matches[2]);
               } else {
                 held_.erase(std::string(req.matches[2]));
               }
             }
             released_.notify_all();
             send_json(res, 200, "null");
           });

  svr.Get("/devhost/window", [this](const httplib::Request&, httplib::Response& res) {
    const WindowState w = shell_.window();
    Json out = Json::object();
    out["shown"] = w.shown;
    out["maximized"] = w.maximized;
    out["minimized"] = w.minimized;
    out["fullscreen"] = w.fullscreen;
    out["destroyed"] = w.destroyed;
    out["close_requests"] = w.close_requests;
    send_json(res, 200, out.dump());
  });
}

// The server tries GET routes in the order they were added, and the plain-name pattern below also
// fits /events and /wasm. install_routes must therefore run first, as it does in the constructor.
void HttpHost::install_page_routes() {
  httplib::Server& svr = *server_;
  svr.Get("/__devhost/client.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(client_library()), "text/javascript; charset=utf-8");
  });
  // Plain names only: nothing outside the web folder can be named.
  svr.Get(R"(/([A-Za-z0-9_][A-Za-z0-9_.-]*)?)",
          [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name =
                req.matches[1].length() ? std::string(req.matches[1]) : std::string("index.html");
            // Read from disk for each request and sent with no-store, so a rebuilt file shows at
            // the next load.
            const auto body = web_dir_.empty() ? std::nullopt : read_whole(web_dir_ / name);
            if (!body) {
              res.status = 404;
              return;
            }
            res.set_header("Cache-Control", "no-store");
            if (name == "index.html") {
              res.set_content(inject_client(*body), std::string(content_type(name)));
            } else {
              res.set_content(*body, std::string(content_type(name)));
            }
          });
}

} // namespace norvak_devhost
