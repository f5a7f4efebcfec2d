#pragma once
// Test helpers for satellite hybrid reports: a report built field by field inside its
// controller message, and a vehicle matrix with the vehicles and transceivers the tests
// use (an ordinary unit, two Tolvenic trackers of either central type, a 454 unit).
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/registry/matriz_veiculos.h"
#include "tests/gateway/events/tele_event_fixture.h"

namespace hibridotest {

using teletest::Bytes;

// Vehicles of the matrix and their transceivers.
inline constexpr int32_t kVeiculoComum = 123456;       // operator "7", model 300
inline constexpr uint64_t kTransceiverComum = 358000111222333ull;
inline constexpr int32_t kVeiculoTolvenic0 = 777;      // operator "15", central type 0
inline constexpr uint64_t kTransceiverTolvenic0 = 99001;
inline constexpr int32_t kVeiculoTolvenic1 = 778;      // operator "1", central type 1
inline constexpr uint64_t kTransceiverTolvenic1 = 99002;
inline constexpr int32_t kVeiculo454 = 4540;           // model 454
inline constexpr int32_t kVeiculoGrande = 31;          // transceiver beyond 63 bits
inline constexpr uint64_t kTransceiverGrande = 12345678901234567890ull;

inline void CarregaMatriz(CMatrizVeiculos& m) {
  const int copia = m.MatrizInativa();
  auto insere = [&](int32_t id, int32_t rastreador, const char* operadora, int32_t central) {
    NovoVeiculo v;
    v.IdTerminal = id;
    v.Rastreador = rastreador;
    v.Versao = "5";
    v.ModCom = "ModCom01";
    v.Operadora = operadora;
    v.Modo = 4;
    v.CentralPrincipal = central;
    ASSERT_GT(m.InsereVeiculo(v, copia), 0);
  };
  insere(kVeiculoGrande, 300, "7", 0);
  insere(kVeiculoTolvenic0, 300, "15", 0);
  insere(kVeiculoTolvenic1, 300, "1", 1);
  insere(kVeiculo454, 454, "7", 0);
  insere(kVeiculoComum, 300, "7", 0);
  auto transceiver = [&](uint64_t t, int32_t id) {
    ASSERT_TRUE(m.InsereTransceiver(static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), id, copia));
  };
  transceiver(kTransceiverTolvenic0, kVeiculoTolvenic0);
  transceiver(kTransceiverTolvenic1, kVeiculoTolvenic1);
  transceiver(kTransceiverComum, kVeiculoComum);
  transceiver(kTransceiverGrande, kVeiculoGrande);
  m.TrocaMatrizAtiva();
}

// A hybrid report in a controller message of 573 bytes (the unit binary size field says
// 359). Offsets are those of the controller message.
struct Hibrido {
  std::string transceiver = std::to_string(kTransceiverComum);
  std::string data_hora_les = "20240306100530";
  std::string message_id = "MID0042";
  uint8_t duplicado = 0;
  uint8_t d = 0;  // Tolvenic control byte
  uint16_t ano = 2024;
  uint8_t mes = 3, dia = 6, hora = 10, minuto = 5, segundo = 30;
  int classe = 0, aux = 0, sub = 0;
  int32_t lat = -2000;  // half arc-seconds
  int32_t lon = -3000;
  int g = 1, h = 0;
  int unidade = 2047;  // the unit's time of day, 11 bits (bit 10 is bit 7 of offset 83)
  uint8_t e = 0;
  uint8_t b86 = 0;
  Bytes dados;  // from offset 87
  int32_t mensagem = 555;
  uint16_t operadora = 9;
  size_t tamanho = 573;

  Bytes Monta() const {
    Bytes m(tamanho < 573 ? 573 : tamanho, 0);
    m[0] = 0x02;
    m[1] = 0x72;
    teletest::Poe32(m, 2, static_cast<uint32_t>(mensagem));
    m[10] = 3;
    teletest::Poe16(m, 15, operadora);
    teletest::Poe16(m, 17, 359);
    auto texto = [&m](size_t at, const std::string& t, size_t max) {
      for (size_t i = 0; i < t.size() && i < max; ++i) m[at + i] = static_cast<uint8_t>(t[i]);
    };
    texto(19, transceiver, 20);
    texto(39, data_hora_les, 18);
    texto(57, message_id, 10);
    m[67] = duplicado;
    m[68] = d;
    teletest::Poe16(m, 69, ano);
    m[71] = mes;
    m[72] = dia;
    m[73] = hora;
    m[74] = minuto;
    m[75] = segundo;
    m[76] = static_cast<uint8_t>(classe << 6 | aux << 3 | sub);
    const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(lat)) & 0x1FFFFF) |
                          (static_cast<uint64_t>(static_cast<uint32_t>(lon)) & 0x3FFFFF) << 21 |
                          static_cast<uint64_t>(g & 1) << 43 | static_cast<uint64_t>(h & 1) << 44 |
                          static_cast<uint64_t>(unidade & 0x7FF) << 45;
    for (size_t i = 0; i < 7; ++i) m[77 + i] = static_cast<uint8_t>(bits >> (8 * i));
    m[84] = e;
    m[86] = b86;
    for (size_t i = 0; i < dados.size(); ++i) m[87 + i] = dados[i];
    m.resize(tamanho);
    return m;
  }
};

}  // namespace hibridotest
