// The telemetry spool: the durable queue of events in the data folder.
// Every telemetry step appends one event before sending; a commit that
// carried an event removes it; above 1 MiB the older half is discarded and
// counted, and the count travels with the next installation document.
//
// Files (data folder): spool.jsonl (one compact JSON object a line, oldest
// first), spool_seq.txt (the last sequence number issued) and
// spool_dropped.txt (events discarded at the cap, not yet reported). None
// of the operations reports an error: a file that cannot be read or written
// only means less is queued, sent or counted.
//
// A one-cycle agent run may work beside the resident agent: every operation
// that reads and rewrites the files holds an exclusive lock on spool.lock
// for its file work (never across a network request), so neither process
// rewrites away lines that the other one appended meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent_core::telemetry {

struct Event {
  uint64_t seq = 0;
  std::string kind;
  std::string at;      // RFC 3339 UTC
  std::string version; // of the agent that recorded it
  bool operator==(const Event&) const = default;
};

// spool.jsonl past this size after an append is halved.
inline constexpr uint64_t kSpoolCapBytes = 1048576;

// Issues the next sequence number (stored at once), appends the event and
// applies the cap. Returns the event also when it could not be written.
Event append_event(std::string_view kind);

// Every readable event of spool.jsonl in file order. A line that is blank,
// not valid UTF-8 or no valid event is skipped (the rest of the file still
// counts).
std::vector<Event> read_spool();

// Removes every event whose seq is listed; deletes the file when none
// remains. An empty list leaves the file untouched.
void remove_sent(std::span<const uint64_t> seqs);

// spool_dropped.txt by the counter rule; 0 without a value.
uint64_t read_dropped_count();

// Stores the dropped count less `reported` (not below 0); always writes.
void subtract_dropped_count(uint64_t reported);

// One line: exactly one JSON object with JSON white space around it; "seq"
// an integer from 0 to 2^64 − 1 (required); "kind", "at", "version" strings
// (absent: empty); one of these four given twice makes the line invalid,
// other members are skipped.
std::optional<Event> parse_event_line(std::string_view line);

// {"seq":N,"kind":"…","at":"…","version":"…"} without the line end.
std::string event_to_line(const Event& event);

// The counter rule: Unicode white space trimmed, an optional "+", decimal
// digits that fit 64 bits; anything else (and text that is not UTF-8) is no
// value.
std::optional<uint64_t> parse_counter(std::string_view text);

} // namespace agent_core::telemetry
