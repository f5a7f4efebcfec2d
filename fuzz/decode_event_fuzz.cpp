// Feeds controller messages of kind 0x72 (escaped, as the link delivers them) through the
// reader's unescaping and layout, and their unit binaries through both tele-event
// decoders. Byte 0 of a controller message is not interpreted by the gateway: its low
// bits choose the vehicle-known value and, for messages that do not parse, the medium
// the raw input is decoded as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "gateway/events/controller_message.h"
#include "gateway/events/decoder_store.h"
#include "gateway/events/raster_evt.h"
#include "gateway/events/raster_evt2.h"
#include "gateway/events/tele_evento.h"
#include "fuzz/fuzz_workdir.h"

namespace {

// Segmented texts wait here instead of the base database.
class StoreMemoria : public IDecoderStore {
 public:
  long OperacaoRemotaPendente(long veiculo) override { return veiculo & 0xFF; }
  void GuardaPrimeiraParte(TextoSegmentado, long veiculo, std::string_view msg, std::string_view hash) override {
    partes_[veiculo] = {std::string(msg), std::string(hash)};
  }
  bool LePrimeiraParte(TextoSegmentado, long veiculo, ParteGuardada* parte) override {
    auto it = partes_.find(veiculo);
    if (it == partes_.end()) return false;
    *parte = it->second;
    return true;
  }
  void ApagaPrimeiraParte(long veiculo) override { partes_.erase(veiculo); }

 private:
  std::map<long, ParteGuardada> partes_;
};

// The post counter is written in the fuzz process's own directory.
const std::string& Diretorio() { return FuzzWorkDir(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static StoreMemoria store;
  static CRasterEvt primeira(Diretorio());
  static CRasterEvt2 segunda(&store, Diretorio());

  std::string bytes(reinterpret_cast<const char*>(data), size);
  RemoveEscapes(bytes);
  const auto* msg = reinterpret_cast<const uint8_t*>(bytes.data());
  const int modo = size > 0 ? data[0] : 0;

  MensagemTeleEvento m;
  if (LeMensagemTeleEvento(std::span<const uint8_t>(msg, bytes.size()), &m)) {
    const int32_t conhecido = (modo & 1) ? m.veiculo : 0;
    ChamadaTeleEvento satelite;
    if (m.meio == kMeioSatelite) {
      satelite.transceiver = "12345678901234567890";
      satelite.message_id = "ABC";
      satelite.data_hora_les = std::string(reinterpret_cast<const char*>(data), size < 14 ? size : 14);
      satelite.terminal_nao_encontrado = (modo >> 1) & 1;
    }
    DecodificaTeleEvento(m, conhecido, satelite, (modo & 4) ? kMinimoSegundaGeracaoSinc : kMinimoSegundaGeracao,
                         primeira, segunda);
    return 0;
  }

  // Not a controller message: the bytes themselves as a unit binary.
  long codigo = 0;
  long operacao = 0;
  primeira.Bin2Post(77, data, size, "ModCom01", modo & 1, &codigo);
  ChamadaTeleEvento c;
  c.veiculo = 77;
  c.veiculo_conhecido = modo & 1;
  c.meio = modo & 3;
  c.endereco_ou_hora = 0xFFFFFFFF;
  segunda.Bin2Post(c, data, size, &codigo, &operacao);
  return 0;
}
