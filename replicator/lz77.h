#pragma once
// The datagram compression of the replication envelope: an LZ77 variant with a window
// of 512 bytes and a look-ahead of 32 bytes, written as a bit stream (most significant
// bit first). The stream starts with the input length as a 32-bit little-endian
// number; then one token per step:
//   match   (23 bits): 1, window position (9 bits), length m 1..31 (5 bits), the byte
//                      that follows the match (8 bits)
//   literal ( 9 bits): 0, the byte (8 bits)
// The window and the look-ahead start as zeros. Each step looks for the longest match
// of the look-ahead's start in the window (at most 31 bytes, never past the window's
// end); among equal lengths the lowest position wins. Both then shift by m + 1 bytes.
//
// Choices this implementation makes where the format leaves freedom (a decoder never
// depends on them, since it stops at the stated length):
//  - once the input is used up, the look-ahead's tail is refilled with zeros, so a
//    final match may run into zeros past the end of the input;
//  - the unused low bits of the last byte are zero.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lz77 {

inline constexpr size_t kJanela = 512;       // window bytes
inline constexpr size_t kAntecipacao = 32;   // look-ahead bytes
inline constexpr size_t kMaxMatch = 31;      // longest match a token carries

// Compresses `size` bytes (at most 2^32 - 1). Indexes the window, so it costs a few
// comparisons per byte; its output is identical to CompactaReferencia's.
std::vector<uint8_t> Compacta(const uint8_t* data, size_t size);

// The straightforward search: every window position is tried for every token. Kept
// as the reference the indexed compressor is checked and measured against.
std::vector<uint8_t> CompactaReferencia(const uint8_t* data, size_t size);

// Decompresses `size` bytes into `out`. False (and `out` left empty) when the stream
// is not a valid one: shorter than its tokens, a match that reaches past the window,
// or a stated length above `max_saida`. Never reads or writes outside its buffers.
bool Descompacta(const uint8_t* data, size_t size, size_t max_saida, std::vector<uint8_t>& out);

}  // namespace lz77
