// Wiping secrets (the card PIN) from memory with writes the compiler may not
// drop, and a small owner of secret bytes that wipes them when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace udf_pkcs11 {

// Zero-fills the bytes (explicit_bzero: never optimised away).
void secure_wipe(std::span<uint8_t> bytes);
void secure_wipe(void* data, std::size_t size);
// Zero-fills the string's whole buffer (its capacity, not only its length,
// so that text left behind by an earlier, longer value goes too) and empties
// it. The buffer is kept, so nothing is freed unwiped.
void secure_wipe(std::string& text);

// A fixed buffer of secret bytes, wiped on destruction and never copied.
class SecretBytes {
public:
  SecretBytes() = default;
  explicit SecretBytes(std::span<const uint8_t> bytes);
  explicit SecretBytes(std::string_view text);
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(); }

  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  // Zero-fills the bytes now; the buffer stays allocated until destruction.
  void wipe();

private:
  std::unique_ptr<uint8_t[]> data_;
  std::size_t size_ = 0;
};

} // namespace udf_pkcs11
