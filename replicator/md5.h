#pragma once
// MD5 message digest (RFC 1321), computed by the program itself. The envelope of the
// replication datagrams carries the digest of each message text as 32 lower-case
// hexadecimal characters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Md5 {
 public:
  using Digest = std::array<uint8_t, 16>;

  Md5();
  // Adds `size` bytes to the message.
  void Update(const void* data, size_t size);
  // Pads the message and gives the digest; the object starts over afterwards.
  Digest Final();

  static Digest Of(const void* data, size_t size);
  // The digest as 32 lower-case hexadecimal characters ("%02x" per byte).
  static std::string HexOf(const void* data, size_t size);
  static std::string Hex(const Digest& digest);

 private:
  void Reset();
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t length_ = 0;  // bytes so far
  uint8_t buffer_[64];
  size_t buffered_ = 0;
};
