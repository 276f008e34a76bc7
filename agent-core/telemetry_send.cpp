// One telemetry step: append, installation commit, at most ten batches.
#include "agent-core/telemetry_send.h"

#include <string>
#include <vector>

#include "agent-core/log.h"
#include "agent-core/telemetry_commit.h"
#include "agent-core/telemetry_documents.h"
#include "agent-core/telemetry_spool.h"

namespace agent_core::telemetry {

// Spools one event, commits the installation document, then sends the spool in batches until it is
// empty, a commit fails or kMaxBatches is reached. A failed installation commit is logged and the
// batches are still tried.
void record_and_send(std::string_view kind, bool first_cycle) {
  const Event recorded = append_event(kind);
  const uint64_t dropped = read_dropped_count();
  const std::string k(kind);
  std::vector<Json> installation;
  installation.push_back(installation_write(first_cycle, dropped));
  if (auto done = commit(std::move(installation))) {
    // Takes off only what this commit carried: if 50 were reported and 7 more dropped meanwhile, 7
    // remain.
    subtract_dropped_count(dropped);
    log("telemetri ozet (" + k + ") OK, seq=" + std::to_string(recorded.seq));
  } else {
    log("telemetri ozet (" + k + ") HATA: " + done.error());
  }

  uint64_t sent = 0;
  for (std::size_t batch = 0; batch < kMaxBatches; ++batch) {
    // Read afresh each round, after remove_sent has taken out the previous batch.
    std::vector<Event> events = read_spool();
    if (events.size() > kBatchSize) {
      events.resize(kBatchSize); // the rest waits in the file for the next batch
    }
    if (events.empty()) {
      break;
    }
    std::vector<Json> writes;
    std::vector<uint64_t> seqs;
    writes.reserve(events.size());
    for (const Event& e : events) {
      writes.push_back(event_write(e));
      seqs.push_back(e.seq);
    }
    if (auto done = commit(std::move(writes)); !done) {
      log("kuyruk gonderilemedi (" + std::to_string(read_spool().size()) +
          " olay bekliyor): " + done.error());
      break;
    }
    // Only after a successful commit, so the events of a failed batch stay spooled for a later
    // call.
    remove_sent(seqs);
    sent += events.size();
  }
  if (sent > 0) {
    log("kuyruktan " + std::to_string(sent) + " olay gonderildi");
  }
}

} // namespace agent_core::telemetry
