#pragma once
// CRasterEvt: the decoder of first-generation tele-events (bit 7 of the first byte of the
// unit binary set). Their fields are bit-packed, most significant bit first from bit 7
// of byte 0; positions are 17-bit offsets from the reference point (LatCentral,
// LonCentral), refined by an optional fine block; the event time counts seconds from
// Sunday 00:00 UTC of the current week.
//
// A binary that ends before its layout does is refused (logged, no post): nothing is
// read beyond it.
//
// Unit event codes 0x2F, 0x30, 0x31 and 0x33 carry only the usual header: they are
// posted as a position report (message code 145) with the unit's code as the sub-code.
// The event code handed back is message code x 1000 + sub-code, as for the second
// generation, so the event writer's filters (145000, 154000) treat both alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gateway/events/post_cc.h"
#include "gateway/events/raster_comum.h"

namespace codec {
class BitReader;
}

class CRasterEvt {
 public:
  // Settings come from BMorvanta.ini in `workdir` (empty: the current directory).
  explicit CRasterEvt(std::string workdir = "");
  virtual ~CRasterEvt();
  CRasterEvt(const CRasterEvt&) = delete;
  CRasterEvt& operator=(const CRasterEvt&) = delete;

  // Decodes `size` bytes of unit binary. Returns the post text (valid until the next
  // call), or nullptr when no post is to be sent. `veiculo_conhecido` 0 (vehicle not in
  // the matrix) posts under the unknown-terminal code.
  const char* Bin2Post(int32_t veiculo, const uint8_t* bin, size_t size, std::string_view modcom,
                       int32_t veiculo_conhecido, long* codigo_evento);

  // The token table of the last decode.
  const CPostCC& tokens() const { return tokens_; }
  const ConfigDecodificador& config() const { return config_; }

 private:
  struct Posicao {
    int32_t lat = 0;  // 17-bit offsets
    int32_t lon = 0;
    int d = 0;        // the 2-bit flag field
    int lf = 0;       // fine block, 0 when none was read
    int nf = 0;
  };

  // Returns the message code, or 0 for a code of no known layout.
  long Decodifica(int codigo, codec::BitReader& r, long* subcodigo);
  void LeCabecalhoH(codec::BitReader& r, Posicao& p);
  void LeCabecalhoP(codec::BitReader& r, Posicao& p);
  void LeHoraSemana(codec::BitReader& r);
  static void LeBlocoFino(codec::BitReader& r, Posicao& p);
  void LeBlocoIgnicao(codec::BitReader& r);
  // When F bit 0: skip 4 bits and read a fine block; when F bit 1: skip 6 bits and read
  // an ignition block.
  void RegraD(codec::BitReader& r, Posicao& p, size_t size);
  void DefinePosicao(const Posicao& p);

  ConfigDecodificador config_;
  CPostCC tokens_;
  std::string post_;
};
