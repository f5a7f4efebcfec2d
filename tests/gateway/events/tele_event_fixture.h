#pragma once
// Test helpers for the tele-event decoders: a working directory with BMorvanta.ini, a
// fixed clock, a log whose lines the test can read, unit binaries built field by field,
// and an in-memory IDecoderStore.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/profile.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/decoder_store.h"
#include "tests/gateway/events/post_items.h"
#include "tests/support/embedded_db_fixture.h"

namespace teletest {

// Wednesday 06/03/2024 12:00:00 UTC: the receiving time of every decode.
inline constexpr int64_t kAgora = 1709726400;
// Tuesday 05/03/2024 08:30:15 UTC: the event time of the second-generation binaries.
inline constexpr int32_t kHoraEvento = 1709627415;

using Bytes = std::vector<uint8_t>;

inline void Poe32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Poe16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Anexa(Bytes& b, std::initializer_list<uint8_t> more) { b.insert(b.end(), more); }
inline void Anexa(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

// The fixed part of a second-generation binary.
struct Fixa2 {
  int versao = 3;
  int nibble = 0;          // low nibble of byte 0 (token 53)
  uint8_t codigo = 0x00;   // event code (byte 1)
  int32_t hora = kHoraEvento;
  uint8_t b6 = 0x9A;       // 45 = 1, 48 = 1, 52 = 10
  uint8_t veloc = 87;
  int32_t lat = -567880;   // versions other than 4: 32 bits; version 4: 24 bits
  int32_t lon = -1725420;
  int32_t v118 = 1234;
  uint32_t s = 0x00000017; // word at 20 (version 4: byte 18 = its low byte)
  uint32_t t = 0;          // word at 24 (version 4: the flag word at 19)

  Bytes Monta() const {
    Bytes b(versao == 4 ? 23 : versao == 1 ? 26 : 28, 0);
    b[0] = static_cast<uint8_t>(versao << 4 | nibble);
    b[1] = codigo;
    Poe32(b, 2, static_cast<uint32_t>(hora));
    b[6] = b6;
    b[7] = veloc;
    if (versao == 4) {
      for (int i = 0; i < 3; ++i) {
        b[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(lat) >> (8 * i));
        b[11 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(lon) >> (8 * i));
      }
      Poe32(b, 14, static_cast<uint32_t>(v118));
      b[18] = static_cast<uint8_t>(s);
      Poe32(b, 19, t);
      return b;
    }
    Poe32(b, 8, static_cast<uint32_t>(lat));
    Poe32(b, 12, static_cast<uint32_t>(lon));
    Poe32(b, 16, static_cast<uint32_t>(v118));
    Poe32(b, 20, s);
    for (size_t i = 0; i < 4 && 24 + i < b.size(); ++i) b[24 + i] = static_cast<uint8_t>(t >> (8 * i));
    return b;
  }
};

// The fixed part followed by a payload.
inline Bytes Evento2(const Fixa2& f, const Bytes& payload = {}) {
  Bytes b = f.Monta();
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// A macro text (event 0x38) of segment flag `flag`: flags 0 and 1 carry the hash.
inline Bytes EventoMacro(uint8_t flag, const std::string& texto, uint32_t hash = 0xABCDEF) {
  Bytes p = {flag, 0};
  Poe16(p, 2, static_cast<uint16_t>(texto.size()));
  if (flag == 0 || flag == 1) Poe32(p, 4, hash);
  Anexa(p, texto);
  Fixa2 f;
  f.codigo = 0x38;
  return Evento2(f, p);
}

// A free (0x39) or binary (0x40) text of segment flag `flag`.
inline Bytes EventoTextoLivre(uint8_t codigo, uint8_t flag, const std::string& dados) {
  Bytes p = {flag, 0};
  Poe16(p, 2, static_cast<uint16_t>(dados.size()));
  Anexa(p, dados);
  Fixa2 f;
  f.codigo = codigo;
  return Evento2(f, p);
}

// A controller message of kind 0x72 around a unit binary, as the reader has it after
// unescaping: `completa` adds the trailing fields (extra value at 569, model at 571).
struct Mensagem72 {
  int32_t mensagem = 987;
  int32_t veiculo = 123456;
  uint8_t meio = 2;
  uint32_t endereco_ou_hora = 0x0100A8C0;
  uint16_t operadora = 5;
  uint16_t extra = 6001;
  uint16_t modelo = 454;
  bool completa = true;

  Bytes Monta(const Bytes& binario) const {
    Bytes m = {0x02, 0x72};
    Poe32(m, 2, static_cast<uint32_t>(mensagem));
    Poe32(m, 6, static_cast<uint32_t>(veiculo));
    m.resize(11);
    m[10] = meio;
    Poe32(m, 11, endereco_ou_hora);
    Poe16(m, 15, operadora);
    Poe16(m, 17, static_cast<uint16_t>(binario.size()));
    m.insert(m.end(), binario.begin(), binario.end());
    if (completa) {
      if (m.size() < 569) m.resize(569, 0);
      Poe16(m, 569, extra);
      Poe16(m, 571, modelo);
    }
    return m;
  }
};

// The message as the link carries it: every 0x10 preceded by the escape 0x10.
inline Bytes Escapa(const Bytes& m) {
  Bytes out;
  for (uint8_t b : m) {
    if (b == 0x10) out.push_back(0x10);
    out.push_back(b);
  }
  return out;
}

// Upper-case hexadecimal text of the bytes, as a tEvt01 row holds them.
inline std::string Hex(const Bytes& b) { return codec::ParaHex(b.data(), b.size()); }

// Items of a post by token (the last item of a token wins), and the order of tokens.
struct PostLido {
  std::map<int, std::string> valor;
  std::vector<int> ordem;
  std::string resto;

  explicit PostLido(const std::string& post) {
    for (const posttest::Item& i : posttest::Itens(post, &resto)) {
      valor[i.token] = i.value;
      ordem.push_back(i.token);
    }
  }
  std::string operator[](int token) const {
    auto it = valor.find(token);
    return it == valor.end() ? "<absent>" : it->second;
  }
};

// An IDecoderStore over a map, recording what it was asked.
class StoreMemoria : public IDecoderStore {
 public:
  long OperacaoRemotaPendente(long veiculo) override {
    consultas_operacao.push_back(veiculo);
    auto it = operacoes.find(veiculo);
    return it == operacoes.end() ? 0 : it->second;
  }
  void GuardaPrimeiraParte(TextoSegmentado tipo, long veiculo, std::string_view msg, std::string_view hash) override {
    partes[veiculo] = {tipo, ParteGuardada{std::string(msg), std::string(hash)}};
  }
  bool LePrimeiraParte(TextoSegmentado tipo, long veiculo, ParteGuardada* parte) override {
    auto it = partes.find(veiculo);
    if (it == partes.end()) return false;
    EXPECT_EQ(it->second.first, tipo);
    *parte = it->second.second;
    return true;
  }
  void ApagaPrimeiraParte(long veiculo) override { partes.erase(veiculo); }

  std::map<long, long> operacoes;
  std::vector<long> consultas_operacao;
  std::map<long, std::pair<TextoSegmentado, ParteGuardada>> partes;
};

// A working directory whose BMorvanta.ini has the decoders' settings, the clock at kAgora
// and a log at level 5 whose lines can be read back.
class DecoderFixture : public WorkDirTest {
 protected:
  // The settings are written before any member of a derived fixture (a decoder reads
  // them when it is created).
  DecoderFixture() {
    clock_.SetNow(static_cast<time_t>(kAgora));
    const std::string ini = dir_ / kIniBMorvanta;
    profile::WriteText(ini, "Config", "NomeBase", "BASE SUL");
    profile::WriteInt(ini, "Config", "LatCentral", -567880);
    profile::WriteInt(ini, "Config", "LonCentral", -1725420);
    profile::WriteInt(ini, "Config", "DataCenter", 7);
    profile::WriteInt(ini, "Post", "IdSeqMsg", 41);
  }
};

}  // namespace teletest
