#pragma once
// A crash on demand, for the tests that prove the recovery from an event that kills the
// gateway. When the environment variable MORVANTA_FALHA_NRSEQ holds a positive NrSeq at
// start-up, the event reader kills its own process (SIGKILL: no clean-up, nothing
// flushed) on reaching that event, right after writing the event's crash mark, as a
// handler that crashed on the event would. Without the variable nothing happens.
//
// The variable is read once, when the program loads; the check per event is one
// comparison.
#include <cstdint>

inline constexpr const char* kVariavelFalhaNrSeq = "MORVANTA_FALHA_NRSEQ";

// The NrSeq that kills the process, 0 when none: the variable read as a decimal number;
// anything that is not a whole positive 32-bit number counts as none.
int32_t NrSeqFalhaInjetada();

// Reads a value of the variable as NrSeqFalhaInjetada does (nullptr: none).
int32_t LeNrSeqFalhaInjetada(const char* valor);

// Kills the process when `nr_seq` is the injected one (logged first, at level 1).
void VerificaFalhaInjetada(int32_t nr_seq);
