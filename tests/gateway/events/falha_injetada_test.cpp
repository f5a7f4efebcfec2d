// The value of MORVANTA_FALHA_NRSEQ: only a whole positive 32-bit number names an event;
// anything else injects nothing, so a stray value can never kill the gateway.
#include "gateway/events/falha_injetada.h"

#include <gtest/gtest.h>

TEST(FalhaInjetada, OnlyAWholePositiveNumberNamesAnEvent) {
  const struct {
    const char* valor;
    int32_t esperado;
  } casos[] = {
      {nullptr, 0}, {"", 0}, {"17", 17}, {"2147483647", 2147483647}, {"0", 0}, {"-3", 0},
      {"12x", 0},   {" 5", 0}, {"5 ", 0}, {"2147483648", 0},         {"0x10", 0},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(LeNrSeqFalhaInjetada(c.valor), c.esperado) << (c.valor ? c.valor : "(unset)");
  }
  // This test program runs without the variable: no event is fatal.
  EXPECT_EQ(NrSeqFalhaInjetada(), 0);
  VerificaFalhaInjetada(1);
}
