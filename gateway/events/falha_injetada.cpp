/*
 * Reads the crash-on-demand NrSeq once, when the program loads, and kills the process with SIGKILL
 * when the reader reaches that event. SIGKILL cannot be caught or handled, so nothing after raise
 * runs.
 */
#include "gateway/events/falha_injetada.h"

#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "common/log.h"

namespace {

// Read when the program loads, before any reader thread exists.
const int32_t g_nr_seq_fatal = LeNrSeqFalhaInjetada(std::getenv(kVariavelFalhaNrSeq));

}  // namespace

int32_t LeNrSeqFalhaInjetada(const char* valor) {
  if (valor == nullptr) return 0;
  const char* fim = valor + std::strlen(valor);
  int32_t n = 0;
  const auto [ptr, erro] = std::from_chars(valor, fim, n);
  // Text such as "12x", "-3" or "0", or a value beyond int32, gives 0, which means no injected
  // crash.
  if (erro != std::errc() || ptr != fim || n <= 0) return 0;
  return n;
}

int32_t NrSeqFalhaInjetada() { return g_nr_seq_fatal; }

void VerificaFalhaInjetada(int32_t nr_seq) {
  if (g_nr_seq_fatal == 0 || nr_seq != g_nr_seq_fatal) return;
  Log().Grava(1, "[CLeEvtControlador][LerTeleEventos] Falha injetada no evento NroSeq=%d", nr_seq);
  raise(SIGKILL);
}
