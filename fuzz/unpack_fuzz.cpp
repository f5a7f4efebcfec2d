// Opens arbitrary bytes as a received replication datagram (built-in key).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "replicator/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(CBuffer::kMaxDatagrama) + 1) return 0;
  CBuffer buffer(0, ChavePadrao());
  const int rc = buffer.Desempacota(data, static_cast<int>(size));
  if (rc != 0 && rc != -1 && rc != -2) std::abort();
  if (rc == 0) {
    // An accepted message packs again, compressed, and opens to the same text.
    const std::string text = buffer.Dados();
    CBuffer again(1, ChavePadrao());
    if (again.Empacota(text.data(), static_cast<int>(text.size())) != 0) std::abort();
    CBuffer check(0, ChavePadrao());
    if (check.Desempacota(again.Frame(), again.TamanhoFrame()) != 0 || check.Dados() != text)
      std::abort();
  }
  return 0;
}
