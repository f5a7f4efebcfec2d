#pragma once
// CAjustaHibrido: the rewrite of a satellite hybrid report (a controller message of kind
// 0x72 over medium 3) into a second-generation unit binary of version 5, so that the
// ordinary decoder turns it into a post.
//
// The report, from offset 19 of the controller message (integers little-endian):
//   19  20 bytes  transceiver number, decimal text
//   39  18 bytes  DataHoraLES "yyyymmddhhmmss", zero-terminated
//   57  10 bytes  MessageID, zero-terminated
//   67   1        duplicate flag
//   68   1        control byte D of Tolvenic trackers: bits 7-6 report class T, bit 5
//                 interval flag, bits 4-0 high part of the base number
//   69   2        earth station (LES) year; 71..75 month, day, hour, minute, second
//   76   1        P0: class (bits 7-6), auxiliary number (bits 5-3), sub-kind (bits 2-0)
//   77   7        bits from bit 0 of 77: latitude (21, signed), longitude (22, signed),
//                 G (43), H (44) in half arc-seconds; the unit's time of day in bits
//                 45-55 (minutes; 10 bits on a 12-hour clock for positions)
//   84   1        event byte E
//   86.. data by class and kind, up to the report's 359th byte.
// The rewritten binary replaces the report in place (the message keeps its length); the
// vehicle of the transceiver is written at offset 6. Every field is read from a copy of
// the report taken first, and nothing is read or written outside the 359 bytes.
//
// Used by the tele-event handler and the field tool; the calls of one object belong to
// one thread (the matrix may be reloaded meanwhile: each search and its reads keep one
// copy of it).
#include <cstddef>
#include <cstdint>
#include <string>

#include "gateway/events/raster_evt2.h"
#include "gateway/registry/matriz_veiculos.h"

// What the rewrite of a hybrid report adds to the decoder's call.
struct DadosHibrido {
  int terminal_nao_encontrado = 0;  // 1: the transceiver is not in the matrix
  std::string transceiver;          // transceiver number, decimal text (at most 20 characters)
  std::string data_hora_les;        // "yyyymmddhhmmss" as the earth station wrote it
  std::string message_id;
  int intervalo = 0;                // interval flag of Tolvenic trackers
  int duplicado = 0;                // duplicate flag
};

// Puts the report's values into the decoder's call.
inline void PoeDadosHibrido(const DadosHibrido& d, ChamadaTeleEvento& c) {
  c.terminal_nao_encontrado = d.terminal_nao_encontrado;
  c.transceiver = d.transceiver;
  c.message_id = d.message_id;
  c.data_hora_les = d.data_hora_les;
  c.intervalo = d.intervalo;
  c.duplicado = d.duplicado;
}

class CAjustaHibrido {
 public:
  // Bytes of a hybrid report from offset 19 of the controller message, and the smallest
  // controller message that carries one whole.
  static constexpr size_t kTamanhoHibrido = 359;
  static constexpr size_t kMinimoMensagemHibrida = 19 + kTamanhoHibrido;

  // `id_base`: this base's number ([CCom] IdBase); `tolerancia_les`: [Config]
  // ToleranciaLES in minutes. `matriz` outlives the object.
  CAjustaHibrido(const CMatrizVeiculos& matriz, int32_t id_base, int32_t tolerancia_les);
  virtual ~CAjustaHibrido() = default;

  // Rewrites the hybrid report in `mensagem` (`tamanho` bytes, all writable) in place.
  // Returns 0, or -1 when the event is to be ignored: a message shorter than
  // kMinimoMensagemHibrida (left untouched), or a Tolvenic report of class T = 0 for
  // another base.
  int AjustaRasterHibrido(uint8_t* mensagem, size_t tamanho, DadosHibrido& dados);

  // Event time, seconds since 1970: the unit's time of day (`a`, minutes on a 12-hour
  // clock, 1023 none, for position events 0 and 1; `b`, minutes, 2047 none, for the
  // others) on the earth station's date, or on the day before when it lies after the
  // station's time plus the tolerance; the station's time when the unit gave none. The
  // date and time are read as local time of the platform's zone with daylight saving not
  // in force, less the zone's standard offset, plus one hour when the zone keeps
  // daylight saving. Each call writes one line to the satellite-time journal.
  int64_t HoraHibrido(int evento, int ano, int mes, int dia, int hora, int minuto, int segundo, int a, int b);

  // Vehicle number of the satellite transceiver `texto` (decimal), 0 when unknown.
  int32_t LeXMLTerminalID(const char* texto);

 private:
  const CMatrizVeiculos& matriz_;
  int32_t id_base_;
  int32_t tolerancia_les_;
};
