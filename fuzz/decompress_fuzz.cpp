// Decompresses arbitrary bytes as a datagram body; also checks, on the input taken as
// plain data, that the indexed compressor agrees with the straightforward one and that
// what it writes decompresses back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "replicator/lz77.h"

namespace {

void CheckCompression(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> stream = lz77::Compacta(data, size);
  if (size <= 2048 && stream != lz77::CompactaReferencia(data, size)) std::abort();
  std::vector<uint8_t> back;
  if (!lz77::Descompacta(stream.data(), stream.size(), size, back)) std::abort();
  if (back != std::vector<uint8_t>(data, data + size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  if (lz77::Descompacta(data, size, 51200, out)) {
    const uint32_t stated = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (out.size() != stated) std::abort();
    CheckCompression(out.data(), out.size());
  }
  CheckCompression(data, size);
  return 0;
}
