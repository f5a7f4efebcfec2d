// The event path's decoding step: a second-generation position report from unit binary
// to event post, and the post counter of BMorvanta.ini that every post advances.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/profile.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/post_cc.h"
#include "gateway/events/raster_evt2.h"
#include "tests/support/temp_dir.h"

namespace {

// A version-3 position report (event code 0x00, 28 bytes) as a unit sends it over TCP/IP.
std::vector<uint8_t> Posicao() {
  std::vector<uint8_t> b(28, 0);
  auto poe32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 0x30;
  b[1] = 0x00;
  poe32(2, 1709627415);
  b[6] = 0x9A;
  b[7] = 87;
  poe32(8, static_cast<uint32_t>(-567880));
  poe32(12, static_cast<uint32_t>(-1725420));
  poe32(16, 1234);
  poe32(20, 0x21000017);
  poe32(24, 0x5A85A3B7);
  return b;
}

ChamadaTeleEvento Chamada() {
  ChamadaTeleEvento c;
  c.veiculo = 123456;
  c.veiculo_conhecido = 123456;
  c.meio = kMeioTcpIp;
  c.operadora = 5;
  c.endereco_ou_hora = 0x0100A8C0;
  c.mensagem = 987;
  c.extra = 6001;
  c.modelo = 454;
  return c;
}

// Decodes the position report to a post at every iteration. With `sem_contador` the post
// counter comes from memory, so only the decoding and formatting are measured.
void Bin2PostPosicao(benchmark::State& state, bool sem_contador) {
  TempDir dir;
  profile::WriteText(dir / kIniBMorvanta, "Config", "NomeBase", "BASE SUL");
  CRasterEvt2 decoder(nullptr, dir.path());
  long contador = 0;
  if (sem_contador) {
    decoder.tokens().DefineFonteIdSeqMsg([&contador] { return contador = contador % 99999 + 1; });
  }
  const std::vector<uint8_t> bin = Posicao();
  const ChamadaTeleEvento c = Chamada();
  long codigo = 0, operacao = 0;
  for (auto _ : state) {
    const char* post = decoder.Bin2Post(c, bin.data(), bin.size(), &codigo, &operacao);
    benchmark::DoNotOptimize(post);
  }
}

// Bin2Post as the gateway runs it: the post counter is read, increased and written back
// to BMorvanta.ini for every post.
void BM_Bin2PostPosicao(benchmark::State& state) { Bin2PostPosicao(state, false); }
BENCHMARK(BM_Bin2PostPosicao);

// The same without the INI file.
void BM_Bin2PostPosicaoSemContador(benchmark::State& state) { Bin2PostPosicao(state, true); }
BENCHMARK(BM_Bin2PostPosicaoSemContador);

// The post counter alone: what BM_Bin2PostPosicao spends on the INI file.
void BM_ProximoIdSeqMsg(benchmark::State& state) {
  TempDir dir;
  for (auto _ : state) benchmark::DoNotOptimize(ProximoIdSeqMsg(dir.path()));
}
BENCHMARK(BM_ProximoIdSeqMsg);

// The escaped row of a controller message to its tele-event layout.
void BM_MensagemControlador(benchmark::State& state) {
  std::vector<uint8_t> m = {0x02, 0x72, 0xDB, 0x03, 0x00, 0x00, 0x40, 0xE2, 0x01, 0x00, 0x02,
                            0xC0, 0xA8, 0x00, 0x01, 0x05, 0x00, 0x1C, 0x00};
  const std::vector<uint8_t> bin = Posicao();
  m.insert(m.end(), bin.begin(), bin.end());
  m.resize(573, 0);
  std::string linha;
  for (uint8_t b : m) {
    if (b == 0x10) linha += "10";
    static const char* hex = "0123456789ABCDEF";
    linha += hex[b >> 4];
    linha += hex[b & 15];
  }
  std::string bytes;
  for (auto _ : state) {
    HexParaMensagem(linha, bytes);
    RemoveEscapes(bytes);
    MensagemTeleEvento t;
    benchmark::DoNotOptimize(
        LeMensagemTeleEvento(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &t));
  }
}
BENCHMARK(BM_MensagemControlador);

}  // namespace
