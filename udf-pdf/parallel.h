// The export's work spread over threads. Every task writes only its own
// slot of a result the caller sized beforehand, and the caller then writes
// the slots in order, so a file never depends on how many threads made it
// or on which finished first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace udf_pdf {

// As many threads as the machine has cores.
inline constexpr uint32_t kEveryCore = 0;

// The threads a job of `tasks` tasks runs on when `asked` are asked for
// (kEveryCore: one a core): never more than the tasks, at least one.
uint32_t worker_count(uint32_t asked, std::size_t tasks);

// Calls task(i) for every i in [0, count), on up to `threads` threads of
// which the calling thread is one, and returns when every call has
// returned. An exception of a task (memory running out) stops the others
// taking new tasks and is rethrown here.
void for_each_index(std::size_t count, uint32_t threads,
                    const std::function<void(std::size_t)>& task);

} // namespace udf_pdf
