// Feeds controller messages (unescaped) through the rewrite of satellite hybrid reports
// and the rewritten unit binary through the second-generation decoder, as the tele-event
// handler does. Byte 0 of a controller message is not interpreted by the gateway: its
// low two bits put the transceiver of an ordinary unit or of a Tolvenic tracker of either
// central type into the report, so the fuzzer reaches every rewrite without guessing a
// transceiver number; bit 2 chooses this base's number (600 or 601).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "gateway/events/ajusta_hibrido.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/raster_evt.h"
#include "gateway/events/raster_evt2.h"
#include "gateway/events/tele_evento.h"
#include "gateway/registry/matriz_veiculos.h"
#include "fuzz/fuzz_workdir.h"

namespace {

// The post counter is written in the fuzz process's own directory.
const std::string& Diretorio() { return FuzzWorkDir(); }

struct Unidade {
  int32_t veiculo;
  const char* operadora;
  int32_t central;
  uint64_t transceiver;
};
constexpr Unidade kUnidades[] = {
    {777, "15", 0, 99001}, {778, "1", 1, 99002}, {123456, "7", 0, 358000111222333ull}};

const CMatrizVeiculos& Matriz() {
  static CMatrizVeiculos* matriz = [] {
    auto* m = new CMatrizVeiculos(16);
    const int copia = m->MatrizInativa();
    for (const Unidade& u : kUnidades) {
      NovoVeiculo v;
      v.IdTerminal = u.veiculo;
      v.Rastreador = 300;
      v.Operadora = u.operadora;
      v.CentralPrincipal = u.central;
      m->InsereVeiculo(v, copia);
      m->InsereTransceiver(static_cast<uint32_t>(u.transceiver), static_cast<uint32_t>(u.transceiver >> 32),
                           u.veiculo, copia);
    }
    m->TrocaMatrizAtiva();
    return m;
  }();
  return *matriz;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CAjustaHibrido ajusta_600(Matriz(), 600, 5);
  static CAjustaHibrido ajusta_601(Matriz(), 601, 5);
  static CRasterEvt primeira(Diretorio());
  static CRasterEvt2 segunda(nullptr, Diretorio());

  // Exactly the input's bytes, so a read or write past them shows.
  std::vector<uint8_t> msg(data, data + size);
  const int modo = size > 0 ? data[0] : 0;
  if ((modo & 3) != 0 && size >= CAjustaHibrido::kMinimoMensagemHibrida) {
    const std::string t = std::to_string(kUnidades[(modo & 3) - 1].transceiver);
    std::memset(msg.data() + 19, 0, 20);
    std::memcpy(msg.data() + 19, t.data(), t.size());
  }
  CAjustaHibrido& ajusta = (modo & 4) ? ajusta_601 : ajusta_600;
  DadosHibrido d;
  if (ajusta.AjustaRasterHibrido(size ? msg.data() : nullptr, msg.size(), d) != 0) return 0;

  msg[17] = static_cast<uint8_t>(CAjustaHibrido::kTamanhoHibrido);
  msg[18] = static_cast<uint8_t>(CAjustaHibrido::kTamanhoHibrido >> 8);
  MensagemTeleEvento m;
  if (!LeMensagemTeleEvento(std::span<const uint8_t>(msg.data(), msg.size()), &m)) std::abort();
  ChamadaTeleEvento satelite;
  PoeDadosHibrido(d, satelite);
  DecodificaTeleEvento(m, m.veiculo, satelite, kMinimoSegundaGeracao, primeira, segunda);
  return 0;
}
