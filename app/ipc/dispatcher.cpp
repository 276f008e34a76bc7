// The dispatcher: lookup, the three execution modes, the one answer.
#include "app/ipc/dispatcher.h"

#include <exception>
#include <memory>

#include "agent-core/panic.h"
#include "app/ipc/command_table.h"
#include "app/ipc/runtime.h"
#include "app/services/trace.h"
#include "udf-pkcs11/secret.h"
#include "udf-pkcs11/sign_commands.h"

namespace norvak_app::ipc {
namespace {

// Carries a call from lookup to its answer. The row found by name decides the thread; the call's
// payload and responder move into one shared in-flight object, and that object is handed from
// decoding to the body, so it lives until the last task holding it is gone. Decoding always comes
// before the body, and a failed decode answers the call itself. Every outcome, a thrown exception
// included, passes through the responder, where an atomic flag lets one answer through and this
// process-wide counter records the surplus.
std::atomic<uint64_t> g_dropped_answers{0};

// Longest payload text a call trace shows.
constexpr std::size_t kTracePayloadChars = 300;

// The one answer of a call: the first one given reaches the transport, a
// later one is dropped; a responder that goes unanswered rejects the call.
class Responder {
public:
  Responder(std::function<void(Answer)> sink, std::string command, bool trace)
      : sink_(std::move(sink)), command_(std::move(command)), trace_(trace) {}
  // Runs when the last task holding the call lets go of it, on whatever thread that happens. A
  // task destroyed without having run therefore still produces an answer.
  ~Responder() {
    if (!answered_.load()) {
      answer(Answer::error(std::string(kUnansweredText)));
    }
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void answer(Answer a) {
    // The exchange claims the answer in one atomic step, so of two racing threads just one sees
    // false. The flag is set before the sink runs: a sink that throws still counts as answered,
    // and the destructor does not try again.
    if (answered_.exchange(true)) {
      g_dropped_answers.fetch_add(1);
      trace("ipc " + command_ + ": ikinci yanıt yok sayıldı");
      return;
    }
    if (trace_ && a.kind == Answer::Kind::error) {
      trace("ipc " + command_ + " reddedildi: " + a.text);
    }
    // answer() is also called from the destructor, where an escaping exception would end the
    // process, so a throwing sink is traced and goes no further.
    try {
      sink_(std::move(a));
    } catch (...) {
      trace("PANİK: ipc yanıtı iletilemedi (" + command_ +
            "): " + agent_core::describe_exception(std::current_exception()));
    }
  }

private:
  std::function<void(Answer)> sink_;
  std::string command_;
  bool trace_;
  std::atomic<bool> answered_{false};
};

// Everything a call needs while it is in flight, shared by its tasks.
struct InFlight {
  // Moves the payload and the responder function out of `call`, which the caller must not use for
  // either afterwards. `spec` is held by reference, so the row has to outlive every task of the
  // call.
  InFlight(Host& host, Call& call, const CommandSpec& spec)
      : spec(spec), payload(std::move(call.payload)), ctx{host.state, host.runtime, call.window,
                                                          host.app, spec.name},
        responder(std::move(call.respond), std::string(spec.name), host.trace_calls) {}
  const CommandSpec& spec;
  Payload payload;
  CallContext ctx;
  Responder responder;
};

void trace_call(const CommandSpec& spec, const Payload& payload) {
  std::string line = "ipc ";
  line += spec.name;
  // Tested first, so a secret command's line shows neither the JSON nor the size of a raw body.
  if (spec.secret) {
    line += " (gizli bağımsız değişkenler)";
  } else if (const auto* raw = payload.raw()) {
    line += " ham gövde " + std::to_string(raw->size()) + " bayt";
  } else {
    auto text = write_json(*payload.json());
    std::string shown = text ? *text : std::string("?");
    // A text of exactly 300 bytes is shown whole; one of 301 is cut to 300 and gets the ellipsis.
    if (shown.size() > kTracePayloadChars) {
      shown.resize(kTracePayloadChars);
      shown += "…";
    }
    line += ' ';
    line += shown;
  }
  trace(line);
}

// Once decoded, a secret's request is wiped: the JSON strings and the raw
// body bytes (the decoded copies go after the body).
void wipe_payload(Payload& payload) {
  if (auto* raw = payload.raw()) {
    udf_pkcs11::secure_wipe(std::span<uint8_t>(*raw));
  } else if (auto* json = payload.json()) {
    wipe_strings(*json);
  }
}

// Decodes; nothing (and the call answered) when decoding fails or throws.
std::optional<Prepared> prepare(InFlight& call) {
  try {
    auto prepared = call.spec.body.prepare(call.ctx, call.payload, call.spec);
    // The wipe precedes the check of the result, so a request refused with an error is wiped like
    // an accepted one. It alters call.payload in place: the prepared body must work from its own
    // decoded values.
    if (call.spec.secret) {
      wipe_payload(call.payload);
    }
    if (!prepared) {
      call.responder.answer(Answer::error(std::move(prepared.error())));
      return std::nullopt;
    }
    return std::move(*prepared);
  } catch (...) {
    trace("PANİK: ipc " + std::string(call.spec.name) + ": " +
          agent_core::describe_exception(std::current_exception()));
    call.responder.answer(Answer::error(panic_text(call.spec.name)));
    return std::nullopt;
  }
}

void run_body(InFlight& call, Prepared& body) {
  try {
    // A throwing body has not answered yet, so the answer given in the handler is the first one
    // and gets through.
    call.responder.answer(body());
  } catch (...) {
    trace("PANİK: ipc " + std::string(call.spec.name) + ": " +
          agent_core::describe_exception(std::current_exception()));
    if (call.spec.panic_answer) {
      call.responder.answer(Answer::json_text(std::string(*call.spec.panic_answer)));
    } else {
      call.responder.answer(Answer::error(panic_text(call.spec.name)));
    }
  }
}

void run_whole(InFlight& call) {
  // Decoding and body share one thread here. An empty result needs no handling, since prepare()
  // has already answered.
  if (auto body = prepare(call)) {
    run_body(call, *body);
  }
}

} // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += detail;
  return out;
}

std::string missing_key_detail(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_detail(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

void wipe_text(std::string& text) {
  udf_pkcs11::secure_wipe(text);
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

std::string panic_text(std::string_view command) {
  return "komut beklenmedik bir hatayla durdu (" + std::string(command) + ")";
}

uint64_t dropped_answers() {
  return g_dropped_answers.load();
}

bool invoke_dispatcher(Host& host, Call& call) {
  const CommandSpec* spec = find_command(call.name);
  // Both refusals leave `call` untouched, so the transport still holds a usable responder for its
  // rejection.
  if (spec == nullptr || !spec->body) {
    return false;
  }
  dispatch_call(host, call, *spec);
  return true;
}

void dispatch_call(Host& host, Call& call, const CommandSpec& spec) {
  // Has to come before the in-flight object is built, which moves the payload away.
  if (host.trace_calls) {
    trace_call(spec, call.payload);
  }
  auto flight = std::make_shared<InFlight>(host, call, spec);
  switch (spec.mode) {
  case Mode::sync:
    run_whole(*flight);
    break;
  case Mode::runtime:
    host.runtime.workers.post([flight] { run_whole(*flight); });
    break;
  case Mode::blocking:
    // The task keeps its own share of the call, but the blocking pool is captured by reference and
    // must outlive the queued task. Decoding stays on a worker, so a call with bad arguments never
    // takes a place in the blocking pool.
    host.runtime.workers.post([flight, &pool = host.runtime.blocking] {
      auto body = prepare(*flight);
      if (!body) {
        return;
      }
      // The lambda is mutable because run_body takes the body as a non-const reference.
      pool.post([flight, body = std::move(*body)]() mutable { run_body(*flight, body); });
    });
    break;
  }
}

} // namespace norvak_app::ipc
