// The master table of the IPC commands: every command of the program, its
// declared arguments, execution mode and (once built) its body. Adding a
// body means filling the `.body` of its row in command_table.cpp; the row's
// name, mode and arguments are already those the page sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/ipc/command_spec.h"

namespace norvak_app::ipc {

// All rows, in table order. Built once.
const std::vector<CommandSpec>& command_table();

// The row whose name is exactly `name` (case-sensitive, no trimming), or
// null. Names are 6 to 26 bytes long; others are refused at once.
const CommandSpec* find_command(std::string_view name);

inline constexpr std::size_t kShortestCommandName = 6;
inline constexpr std::size_t kLongestCommandName = 26;

// What is wrong with the table, one line a fault (empty when sound): a name
// given twice or of a length outside 6..26, a body whose decoded parameters
// differ from the row's declared arguments, a raw-body command that
// declares keys.
std::vector<std::string> command_table_problems();

} // namespace norvak_app::ipc
