#pragma once
// The part of the tele-event handler that turns a controller message of kind 0x72 into
// a post: it chooses the decoder by the generation bit of the unit binary, refuses
// binaries too short for their generation, and passes the decoder the values of the
// message. The event readers and the field tool share it.
#include <cstddef>
#include <cstdint>

#include "gateway/events/controller_message.h"
#include "gateway/events/raster_evt.h"
#include "gateway/events/raster_evt2.h"

// Smallest second-generation binary a reader (and the synchronism reader) hands on.
inline constexpr size_t kMinimoSegundaGeracao = 23;
inline constexpr size_t kMinimoSegundaGeracaoSinc = 25;
// Smallest first-generation binary.
inline constexpr size_t kMinimoPrimeiraGeracao = 6;

struct PostTeleEvento {
  const char* post = nullptr;  // owned by the decoder that made it; nullptr: no post
  long codigo_evento = 0;      // message code x 1000 + sub-code
  long operacao_remota = 0;    // remote-operation identifier, 0 when none
};

// Decodes the unit binary of `m`. `satelite` carries the values the satellite medium
// adds (transceiver, MessageID, DataHoraLES, interval and duplicate flags, transceiver
// not found); the rest of the decoder's call is taken from the message.
// `veiculo_conhecido` is the vehicle number when it is in the matrix, else 0.
PostTeleEvento DecodificaTeleEvento(const MensagemTeleEvento& m, int32_t veiculo_conhecido,
                                    const ChamadaTeleEvento& satelite, size_t minimo_segunda_geracao,
                                    CRasterEvt& primeira, CRasterEvt2& segunda);
