// A command text as read from tPost: any bytes. Parses it into the token table and the
// header record, checks the header's widths and that the parsed values survive being
// written as a command text and parsed again, then encodes the command the way the
// writer does and frames every controller record it would queue.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/commands/command_text.h"
#include "gateway/commands/controller_record.h"
#include "gateway/commands/selection.h"

namespace {

void Confere(bool ok) {
  if (!ok) std::abort();
}

bool Limpo(const std::string& s) { return s.find_first_of("#@") == std::string::npos; }

LinhaTPost LinhaDe(const CPostCC& p) {
  const CabecalhoComando& c = p.cabecalho;
  LinhaTPost l;
  l.Fone = c.Fone;
  l.Operadora = std::to_string(c.Operadora);
  l.CmdCsd = c.CmdCSD;
  l.DDD = c.DDD;
  l.Comunic = c.Comunic;
  l.idCC = std::to_string(c.idCC);
  l.CStation = c.CStation;
  l.Password = c.PassWord;
  l.DAddress = std::to_string(c.DAddress);
  l.TerminalID = c.TerminalId;
  l.TCentral = std::to_string(c.TCentral);
  if (p.TemToken(1)) {
    // Token 1 first: the walk starts at it.
    for (int i = 0; i < CPostCC::kSlots; ++i) {
      int t = i == 0 ? 1 : i == 1 ? 0 : i;
      if (const char* v = p.GetToken(t)) {
        std::string_view valor(v);
        char item[32];
        std::snprintf(item, sizeof item, "#%X,%zu,", static_cast<unsigned>(t), valor.size());
        l.Post += item;
        l.Post += valor;
      }
    }
  }
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view texto(reinterpret_cast<const char*>(data), size);
  CPostCC post;
  ParseTextoComando(texto, post);
  const CabecalhoComando& c = post.cabecalho;
  Confere(c.Fone.size() <= kMaxFone && c.DDD.size() <= kMaxDDD && c.CmdCSD.size() <= kMaxCmdCSD &&
          c.CStation.size() <= kMaxCStation && c.PassWord.size() <= kMaxPassWord &&
          c.TerminalId.size() <= kMaxTerminalId);

  bool completo = texto.find("@Fone:") != std::string_view::npos && texto.find("@idCC:") != std::string_view::npos;
  if (completo && Limpo(c.Fone) && Limpo(c.DDD) && Limpo(c.CmdCSD) && Limpo(c.CStation) && Limpo(c.PassWord) &&
      Limpo(c.TerminalId)) {
    std::string de_novo;
    if (MontaTextoComando(LinhaDe(post), de_novo)) {
      CPostCC q;
      ParseTextoComando(de_novo, q);
      const CabecalhoComando& d = q.cabecalho;
      Confere(d.Fone == c.Fone && d.Operadora == c.Operadora && d.DDD == c.DDD && d.CmdCSD == c.CmdCSD &&
              d.idCC == c.idCC && d.Comunic == c.Comunic && d.CStation == c.CStation && d.PassWord == c.PassWord &&
              d.DAddress == c.DAddress && d.TerminalId == c.TerminalId && d.TCentral == c.TCentral);
      if (post.TemToken(1)) {
        for (int t = 0; t < CPostCC::kSlots; ++t) {
          const char* a = post.GetToken(t);
          const char* b = q.GetToken(t);
          Confere((a == nullptr) == (b == nullptr) && (a == nullptr || std::string_view(a) == b));
        }
      }
    }
  }

  // Encode for one of a few kinds of vehicle and frame what would be queued.
  static const DadosVeiculo kVeiculos[] = {
      {100, "1.00", 0}, {5400, "", 0}, {100, "", 5}, {1480, "5.10", 0}, {454, "", 0}, {1480, "4.10.", 0}};
  static CRasterCmd raster;
  const DadosVeiculo& v = kVeiculos[size % std::size(kVeiculos)];
  ComandoCodificado cmd = CodificaComando(post, v, raster, static_cast<int>(size & 1));
  Confere(cmd.tamanho == cmd.mensagem.size() + cmd.segunda.size());
  std::vector<uint8_t> registro;
  std::vector<uint8_t> quadro;
  for (const EnvioControlador& e : PlanoEnvio(cmd)) {
    Confere(e.mensagem.size() <= 200 || !e.segmento);
    Confere(controlador::Registro(DadosDoEnvio(c, cmd, e, 0), registro));
    quadro.clear();
    controlador::Quadro(registro, quadro);
    Confere(quadro.size() >= registro.size() + 4 && quadro.front() == 0x02 && quadro.back() == 0x03);
  }
  return 0;
}
