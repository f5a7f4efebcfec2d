// Configuration texts and lists as the central sends them in command posts: any bytes.
// Input layout: the first byte chooses what reads the rest (a configuration member, the
// extended members, the identity, group and coded value commands, a list message or a
// data set). Every generator must stay inside its buffers and give either no message or
// one whose length fits them.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/commands/raster_cmd.h"
#include "gateway/commands/raster_cmd_util.h"
#include "gateway/events/codec_primitives.h"

namespace {

void Confere(const uint8_t* m, size_t tam, size_t limite) {
  if (m == nullptr && tam != 0) std::abort();
  if (tam > limite) std::abort();
  // Touch every byte reported, so a length past the buffer shows.
  volatile uint8_t soma = 0;
  for (size_t i = 0; i < tam; ++i) soma = static_cast<uint8_t>(soma + m[i]);
}

constexpr int kConf[] = {40, 41, 42, 43, 44, 45, 46, 56, 57, 64, 66, 68, 98};
constexpr int kEstendida[] = {72, 73, 74, 75, 76, 77, 81, 90, 97, 99, 118, 119, 121, 124, 223};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static CRasterCmd cmd("/nonexistent-morvanta-dir");
  static std::array<uint8_t, CRasterCmd::kTamSegundaMensagem> segunda;
  static std::vector<uint8_t> imagem(CRasterCmd::kTamImagem);
  const uint8_t escolha = data[0];
  const std::string_view texto(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t meio = texto.size() / 2;
  size_t tam = 0, tam2 = 0, tam_img = 0;
  const uint8_t* m = nullptr;

  // Lookups and the field extractor on the whole text.
  raster::ListaTokens t(texto);
  (void)t.Dec("_INPT");
  (void)t.Hex("_GR01");
  (void)t.Texto("_CN02", "_", 30);
  std::string campo;
  int n = codec::ExtraiCampo(texto, "_FONE", 10, campo);
  if (n >= 0 && campo.size() != static_cast<size_t>(n)) std::abort();
  if (n > 10) std::abort();

  switch (escolha % 16) {
    case 0: m = cmd.GerarBinConf(1, kConf[(escolha / 16) % 13], texto, 7, escolha & 1 ? 1480 : 4454, "5.00", tam); break;
    case 1: m = cmd.GerarBinConfEstendida(1, kEstendida[(escolha / 16) % 15], texto, escolha & 0x20 ? 2 : 0, tam); break;
    case 2: m = cmd.GerarBinIdentidade(1, texto, tam); break;
    case 3: m = cmd.GerarBinGrupo(1, texto, tam); break;
    case 4: m = cmd.GerarBinValorCodificado(1, 1, texto, tam); break;
    case 5: m = cmd.GerarBinAlvos(1, 5, 1, texto, 1, 0, 1, 0, tam); break;
    case 6: m = cmd.GerarBinRotas(1, 5, 2, texto.substr(0, meio), texto.substr(meio), tam); break;
    case 7: m = cmd.GerarBinCercas(1, 5, 3, texto, tam); break;
    case 8: m = cmd.GerarBinMacros(1, 5, 1, escolha / 16, texto, escolha & 0x10, tam); break;
    case 9: m = cmd.GerarBinChamadaLongaDistancia(1, 5, escolha / 16, texto, escolha / 32, texto, escolha / 64, texto, tam); break;
    case 10: m = cmd.GerarBinConfDisplay(1, 5, 1, 2, 3, texto, tam); break;
    case 11: m = cmd.GerarBinMensagemTexto(1, 0, 0, 1, texto, segunda, tam2, tam); break;
    case 12: m = cmd.GerarBinMensagemDados(1, 1, 0, texto, segunda, tam2, tam); break;
    case 13: m = cmd.GerarBinTextoEmpacotado(1, 5, texto, tam); break;
    default: {
      const CRasterCmd::DadosComuns d{1, escolha & 0x10 ? CRasterCmd::Formato::Servidor2 : CRasterCmd::Formato::Servidor1,
                                      imagem, texto.substr(0, meio), texto.substr(meio), 5};
      switch ((escolha / 32) % 6) {
        case 0: m = cmd.GerarDadosGenericos(d, texto, 0, tam_img, tam); break;
        case 1: m = cmd.GerarDadosAlvos(d, 1, texto, -1, 0, 0, 0, tam_img, tam); break;
        case 2: m = cmd.GerarDadosRotas(d, 1, texto, texto, tam_img, tam); break;
        case 3: m = cmd.GerarDadosCercas(d, 1, texto, tam_img, tam); break;
        case 4: m = cmd.GerarDadosTextos(d, texto, tam_img, tam); break;
        default: m = cmd.GerarDadosMacros(d, 1, escolha / 64, texto, tam_img, tam); break;
      }
      if (tam_img > imagem.size()) std::abort();
      break;
    }
  }
  Confere(m, tam, CRasterCmd::kTamBuffer);
  if (tam2 > segunda.size()) std::abort();
  return 0;
}
