// Detached Ed25519 signatures given as base64 text: the check that decides
// whether an update manifest comes from the holder of the maker's key.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace agent_core {

// True when `signature_b64` (64 bytes: R then S) is a valid Ed25519
// signature of `message` (used unchanged, no prehash) under `public_key_b64`
// (32 bytes). Both texts are trimmed of Unicode white space and must be
// strict base64 (standard alphabet, exact padding, zero leftover bits).
// Strict verification: a non-canonical S, an R or key of small order, a key
// that is no point, a wrong length and a mismatch all give false.
bool verify_ed25519(std::string_view public_key_b64, std::span<const uint8_t> message,
                    std::string_view signature_b64);

} // namespace agent_core
