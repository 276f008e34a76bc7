// Secret wiping through glibc's explicit_bzero, which the optimiser must
// treat as an observable write even just before the memory is freed.
#include "udf-pkcs11/secret.h"

#include <string.h>

#include <algorithm>

namespace udf_pkcs11 {

void secure_wipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) {
    explicit_bzero(data, size);
  }
}

void secure_wipe(std::span<uint8_t> bytes) {
  secure_wipe(bytes.data(), bytes.size());
}

void secure_wipe(std::string& text) {
  // capacity() excludes the terminator's byte.
  secure_wipe(text.data(), text.capacity() + 1);
  text.clear();
}

SecretBytes::SecretBytes(std::span<const uint8_t> bytes)
    : data_(std::make_unique<uint8_t[]>(bytes.size() + 1)), size_(bytes.size()) {
  std::copy(bytes.begin(), bytes.end(), data_.get());
}

SecretBytes::SecretBytes(std::string_view text)
    : SecretBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_) {
  other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    size_ = other.size_;
    other.size_ = 0;
  }
  return *this;
}

void SecretBytes::wipe() {
  if (data_) {
    secure_wipe(data_.get(), size_ + 1);
  }
}

} // namespace udf_pkcs11
