// The script runner: IPC calls read one a line, answered one a line, through
// the same dispatcher as the test host's HTTP side. For tests and for people
// trying a command by hand.
//
// Lines in:
//   <command> [<JSON payload>]      a JSON call (no payload: null)
//   <command> @<file>               the file's bytes as the raw request body
//   <command> @<file> <JSON string> the raw IPC body: that key, then the file
//   !queue <kind> <JSON>            an answer for the headless window
//   blank lines and lines starting with "#" are skipped
// Lines out, one per call, in call order (each call is awaited):
//   ok <JSON answer>
//   bytes <count> <base64 of the raw answer>
//   error <error text as a JSON string>
// and "event <name> <JSON payload>" for each host event.
#pragma once

#include <iosfwd>

#include "app/services/app_state.h"

namespace norvak_devhost {

// Runs every line of `in`; 0 when every line was understood, 1 otherwise
// (a call that is rejected still counts as understood).
int run_script(norvak_app::AppState& state, std::istream& in, std::ostream& out, bool trace_calls);

} // namespace norvak_devhost
