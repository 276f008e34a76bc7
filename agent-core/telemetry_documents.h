// The two kinds of telemetry document: one installation document per
// machine (kurulumlar_norvak/<machine id>), written on every send, and one
// event document per spooled event under it (…/olaylar/<seq, 12 digits>).
// The field masks name only the fields set here, so the counters that only
// transforms touch (open_count, dropped_events) grow over the whole life of
// the installation.
#pragma once

#include <cstdint>
#include <string>

#include "agent-core/telemetry_commit.h"
#include "agent-core/telemetry_spool.h"

namespace agent_core::telemetry {

inline constexpr std::string_view kInstallations = "kurulumlar_norvak";
inline constexpr std::string_view kEvents = "olaylar";

// "kurulumlar_norvak/<machine id>/olaylar/<seq>", seq padded to 12 digits.
std::string event_document_path(std::string_view machine_id, uint64_t seq);

// Fields machine_id, hostname, username, version, first_seen, last_seen;
// transforms last_seen_server (request time), open_count + 1 when
// `first_cycle`, dropped_events + `dropped` when it is not 0. first_seen
// comes from first_seen.txt in the data folder, which is written with the
// current time when it holds no text.
Json installation_write(bool first_cycle, uint64_t dropped);

// Fields seq, kind, at, version, machine_id; transform server_time.
Json event_write(const Event& event);

} // namespace agent_core::telemetry
