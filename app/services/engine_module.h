// The engine module the program carries, served on the scheme route /wasm,
// and its stamp: the key under which the front end caches the compiled
// module.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace norvak_app {

// The embedded module's bytes (library norvak_engine_module); empty in a
// build made without the wasm tree.
std::span<const uint8_t> engine_module();

// FNV-1a 64 (offset basis 0xcbf29ce484222325, prime 0x100000001b3) of the
// bytes as 16 lower-case hexadecimal digits, "-", and the length in decimal.
std::string engine_stamp(std::span<const uint8_t> module);

// engine_stamp(engine_module()), computed once per process on first use
// (concurrent first callers wait for the one computation) and then kept.
const std::string& compute_wasm_stamp();

// Unmaps the module's pages from this process after a read (the stamp, the
// /wasm route): they stay in the kernel's file cache, but no longer count as
// the program's memory for as long as it runs. A later read maps them again.
void release_engine_module_pages();

} // namespace norvak_app
