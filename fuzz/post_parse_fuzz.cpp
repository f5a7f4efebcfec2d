// A post as the central or a peer may send it: any bytes. Parses it into the token
// list, then checks that an answer built from the list parses back to the same values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gateway/events/post.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPost p;
  p.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (int t = 0; t < CPost::kTokens; ++t) (void)p.Item(t);
  (void)p.ItemSubEndereco(2, 3);

  // 0x97 carries the position block and the message items: plain values that must
  // survive being written and read again.
  CPost q;
  q.Parse(p.Monta(0x97));
  static constexpr int kSimples[] = {1,  4,  7,  252, 122, 121, 176, 177, 46, 47, 48,
                                     49, 50, 53, 35,  45,  51,  52,  37,  66, 72, 38};
  for (int t : kSimples) {
    if (q.GetToken(t) != p.GetToken(t)) std::abort();
  }
  const std::string veiculo = p.GetToken(33).empty() ? "0" : p.GetToken(33);
  if (q.GetToken(33) != veiculo) std::abort();
  return 0;
}
