/*
 * Builds the controller records byte by byte and wraps each one in its escaped frame. Inicio
 * empties the output, reserves room for it and writes the type, message id and vehicle. Each form
 * then adds its own fields, and Entrega appends the delivery fields that both forms share, ending
 * with the length-prefixed message. A zero tail closes the record. Quadro computes the CRC over
 * the plain record, then escapes the record bytes and the CRC bytes alike.
 */
#include "gateway/commands/controller_record.h"

#include <algorithm>

#include "gateway/events/codec_primitives.h"

namespace controlador {

namespace {

// Writes the low `bytes` bytes of v, least significant first. For example, 0x01020304 with 4 bytes
// gives 04 03 02 01.
void Inteiro(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A zero-filled text field of `largura` bytes.
void Texto(std::vector<uint8_t>& out, std::string_view s, size_t largura) {
  // A longer text is cut to the width and a shorter one is padded with zeros, so the field always
  // takes exactly `largura` bytes.
  size_t n = std::min(s.size(), largura);
  out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), largura - n, 0);
}

// The fields shared by both forms from the operator (cellular) or CmdCSD (satellite) on.
void Entrega(const DadosRegistro& d, std::vector<uint8_t>& out) {
  Texto(out, d.cmd_csd, 20);
  Texto(out, d.ddd, 2);
  Texto(out, d.fone, 20);
  Inteiro(out, static_cast<uint32_t>(d.id_base), 4);
  // Example: comunic 3 gives 3*128+16 = 400, which is written as 0x90 0x01.
  Inteiro(out, CampoMeio(d.comunic), 2);
  Inteiro(out, 0, 2);
  Inteiro(out, static_cast<uint32_t>(d.mensagem.size()), 2);
  out.insert(out.end(), d.mensagem.begin(), d.mensagem.end());
}

void Inicio(uint8_t tipo, const DadosRegistro& d, size_t tamanho, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(tamanho);
  out.push_back(tipo);
  Inteiro(out, static_cast<uint32_t>(d.id_msg_cc), 4);
  Inteiro(out, static_cast<uint32_t>(d.veiculo), 4);
}

}  // namespace

uint16_t CampoMeio(uint16_t comunic) {
  // The product is computed in unsigned int and the cast keeps it modulo 65536. For example,
  // comunic 512 gives 65552, which is stored as 16.
  return comunic == 0 ? 0 : static_cast<uint16_t>(comunic * 128u + 16u);
}

bool RegistroCelular(const DadosRegistro& d, std::vector<uint8_t>& out) {
  // The length is checked before anything is written, so a rejected message leaves `out` empty
  // instead of half built.
  if (d.mensagem.size() > kMaxMensagem) {
    out.clear();
    return false;
  }
  Inicio(kTipoCelular, d, kTamFixoCelular + d.mensagem.size(), out);
  out.push_back(d.operadora);
  Entrega(d, out);
  // The 15 zero bytes complete the fixed part: 1+4+4+1+20+2+20+4+2+2+2+15 = 77.
  out.insert(out.end(), 15, 0);
  return true;
}

bool RegistroSatelite(const DadosRegistro& d, std::vector<uint8_t>& out) {
  if (d.mensagem.size() > kMaxMensagem) {
    out.clear();
    return false;
  }
  Inicio(kTipoSatelite, d, kTamFixoSatelite + d.mensagem.size(), out);
  Texto(out, d.cstation, 10);
  Texto(out, d.password, 10);
  Texto(out, d.terminal_id, 20);
  out.push_back(d.daddress);
  out.push_back(d.v);
  out.push_back(d.meio);
  out.push_back(d.operadora);
  Entrega(d, out);
  // The 14 zero bytes bring the fixed part to 119: the 9-byte start, 40 bytes of satellite texts,
  // 4 single bytes, 52 bytes of delivery fields and 14.
  out.insert(out.end(), 14, 0);
  return true;
}

bool Registro(const DadosRegistro& d, std::vector<uint8_t>& out) {
  return d.meio == 0 ? RegistroCelular(d, out) : RegistroSatelite(d, out);
}

std::vector<uint8_t> RegistroCancela(int32_t id_msg_cc, int32_t veiculo) {
  std::vector<uint8_t> out;
  out.reserve(kTamCancela);
  out.push_back(kTipoCancela);
  Inteiro(out, static_cast<uint32_t>(id_msg_cc), 4);
  Inteiro(out, static_cast<uint32_t>(veiculo), 4);
  return out;
}

void Quadro(std::span<const uint8_t> registro, std::vector<uint8_t>& out) {
  auto anexa = [&out](uint8_t b) {
    // A DLE goes before each STX, ETX or DLE value inside the frame, so the only bare STX and ETX
    // are the frame's own delimiters.
    if (b == kSTX || b == kETX || b == kDLE) out.push_back(kDLE);
    out.push_back(b);
  };
  // The CRC covers the unescaped record alone, without the delimiters.
  uint16_t crc = codec::Crc16(registro.data(), registro.size());
  // The reserve allows for about one escape per eight bytes plus the delimiters and the CRC. If
  // there are more escapes, the vector simply grows.
  out.reserve(out.size() + registro.size() + registro.size() / 8 + 8);
  out.push_back(kSTX);
  for (uint8_t b : registro) anexa(b);
  anexa(static_cast<uint8_t>(crc));
  anexa(static_cast<uint8_t>(crc >> 8));
  out.push_back(kETX);
}

std::string QuadroHex(std::span<const uint8_t> registro) {
  std::vector<uint8_t> quadro;
  Quadro(registro, quadro);
  return codec::ParaHex(quadro.data(), quadro.size());
}

}  // namespace controlador
