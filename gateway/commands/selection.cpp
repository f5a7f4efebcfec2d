/*
 * Turns a parsed command into the bytes and delivery values the command writer sends, then splits
 * them into the controller messages it queues. CodificaComando reads the code and the means word,
 * sets the satellite state (GPRS, S, X), and asks SelecionaRegra for the row of kTabela whose
 * condition first holds for that code. It then runs the row's function on an EstadoSelecao that
 * refers to the post, the vehicle, the CRasterCmd and local buffers. It copies what the generator
 * returned, applies the row's effect flags and computes the delivery means M. PlanoEnvio and
 * Segmenta turn the result into numbered messages, and DadosDoEnvio fills one controller record
 * for each.
 */
#include "gateway/commands/selection.h"

#include <array>
#include <cstring>
#include <mutex>

#include "common/log.h"
#include "gateway/events/post_text.h"

namespace {

// Every log line of this file is tagged with these two names.
constexpr const char* kClasse = "CGravaControlador";
constexpr const char* kOperacao = "fnGeraBinarios";
constexpr int kModo = 1;  // the writer always sends with the mode flag

// Cleared from the means word by kMeioTexto70 rows whose token 38 runs over 70 characters, and by
// every segmented command.
constexpr uint16_t kBitsMeioSatelite = 0x1C00;  // bits 10, 11 and 12 of the means word

// Progress trace at log level 5; the "ponto" labels only mark how far encoding got.
void Passo(const char* texto) { Log().Grava(5, "[%s] [%s] %s", kClasse, kOperacao, texto); }

}  // namespace

// The command in hand while its row runs: the post values the generators take and what
// the generator gives back.
struct EstadoSelecao {
  // The three references tie the state to objects owned by the caller; CodificaComando builds it
  // on its stack for a single row run.
  const CPostCC& post;
  const DadosVeiculo& veiculo;
  CRasterCmd& raster;
  long codigo;
  int s;  // the satellite-path flag before the row's effects
  // Servidor2 when the row carries kServidor2, otherwise Servidor1; it reaches the generators
  // through Comuns().
  CRasterCmd::Formato formato;
  // View over a zeroed fixed array in CodificaComando; text generators write the second message
  // there and report its length in tam_segunda.
  std::span<uint8_t> segunda;
  // View over a buffer of kTamImagem bytes for download-server rows only; it is empty for every
  // other row.
  std::span<uint8_t> imagem;

  // Set by the row's generator; CodificaComando copies tam bytes from it, and a null value leaves
  // the message empty.
  const uint8_t* msg = nullptr;
  size_t tam = 0;
  size_t tam_segunda = 0;
  size_t tam_imagem = 0;
  // Starts equal to the command code; only the model-5400 rows of codes 18 and 30 replace it.
  long codigo_informado;

  // Token n as a decimal number, -1 when absent or not a number.
  int32_t T(int n) const { return static_cast<int32_t>(post.GetTokenInt(n, 10)); }
  // The same where -1 counts as 0.
  int32_t T0(int n) const {
    // Because GetTokenInt also yields -1 for an absent token, a token that really reads -1 becomes
    // 0 here as well.
    int32_t v = T(n);
    return v == -1 ? 0 : v;
  }
  // The same where only an absent or unreadable token counts as 0.
  int32_t TNumero(int n) const {
    // Reads the token text through posttext::LeInteiro, so absence is detected directly rather
    // than through -1; a failed read gives 0.
    long v = 0;
    const char* p = post.GetToken(n);
    return p != nullptr && posttext::LeInteiro(p, 10, &v) ? static_cast<int32_t>(v) : 0;
  }
  // The view points into the post's token storage and is valid only while the post lives.
  std::string_view Texto(int n) const {
    const char* p = post.GetToken(n);
    return p != nullptr ? std::string_view(p) : std::string_view();
  }
  // Token 101, the remote-operation number that CodificaComando also stores as c.operacao.
  int32_t N() const { return T(101); }
  // A row is found only for codes 0 to 255, so the narrowing never loses digits on that path.
  int32_t Codigo() const { return static_cast<int32_t>(codigo); }
  // Values shared by every GerarDados* generator: mode, server format, image buffer, tokens 231
  // and 233, and N.
  CRasterCmd::DadosComuns Comuns() const {
    CRasterCmd::DadosComuns d;
    d.modo = kModo;
    d.formato = formato;
    d.imagem = imagem;
    d.secoes_bytes = Texto(231);
    d.secoes_texto = Texto(233);
    d.n = N();
    return d;
  }
};

namespace {

using E = EstadoSelecao;
using C = CondicaoSelecao;

// Server variant of code 92; it logs SegTotal as 0 because server data sets are never segmented
// here.
void MacrosDados(E& e) {
  Passo("ponto 3");
  Passo("ponto 2a");
  int32_t b = e.T(200);
  // Token 202 is passed only when token 200 is 1; otherwise the generator gets an empty text.
  e.msg = e.raster.GerarDadosMacros(e.Comuns(), b, e.T(201), b == 1 ? e.Texto(202) : "", e.tam_imagem, e.tam);
  Log().Grava(5, "[%s] [%s] SegTotal=%d", kClasse, kOperacao, 0);
}

// Shared by the Console5 and Sempre rows of code 92, so both behave the same; the console type is
// instead passed as a flag.
void MacrosLista(E& e) {
  Passo("ponto 3");
  Passo("ponto 2a");
  int32_t b = e.T(200);
  e.msg = e.raster.GerarBinMacros(kModo, e.N(), b, e.T(201), b == 1 ? e.Texto(202) : "",
                                  e.veiculo.tipo_console == 5, e.tam);
  // Same count that kSegmenta later derives from the copied message, since tam bytes are copied.
  Log().Grava(5, "[%s] [%s] SegTotal=%d", kClasse, kOperacao, ContaSegmentos(e.tam));
}

void TextosDados(E& e) {
  Passo("ponto 3");
  Passo("ponto 2a");
  e.msg = e.raster.GerarDadosTextos(e.Comuns(), e.Texto(155), e.tam_imagem, e.tam);
}

// Variant 0 serves code 102 and variant 6 serves code 122.
void Generico(E& e, int variante) {
  e.msg = e.raster.GerarDadosGenericos(e.Comuns(), e.Texto(232), variante, e.tam_imagem, e.tam);
}

// Callers pass n as token 101 with -1 read as 0, as N() unchanged, or as 0, depending on the row.
void Conf(E& e, int32_t n) {
  e.msg = e.raster.GerarBinConf(kModo, e.Codigo(), e.Texto(91), n, e.veiculo.modelo, e.veiculo.versao, e.tam);
}

void Curto(E& e) { e.msg = e.raster.GerarBinCurto(kModo, e.Codigo(), e.tam); }

// Passes S as it stood before the row's effects: 2 on the satellite path, otherwise 0.
void ConfEstendida(E& e, int codigo) {
  e.msg = e.raster.GerarBinConfEstendida(kModo, codigo, e.Texto(91), e.s, e.tam);
}

// Shared by codes 23 to 29, 65 and 233.
void Seletor(E& e) { e.msg = e.raster.GerarBinParametroSeletor(kModo, e.Codigo(), e.T(35), e.T(114), e.tam); }

// Token 217 goes through TNumero, unlike the neighbouring tokens, which go through T.
void Alvos(E& e) {
  e.msg = e.raster.GerarDadosAlvos(e.Comuns(), e.T(97), e.Texto(98), e.T(216), e.TNumero(217), e.T(218), e.T(219),
                                   e.tam_imagem, e.tam);
}
void Rotas(E& e) { e.msg = e.raster.GerarDadosRotas(e.Comuns(), e.T(102), e.Texto(99), e.Texto(108), e.tam_imagem, e.tam); }
void Cercas(E& e) { e.msg = e.raster.GerarDadosCercas(e.Comuns(), e.T(103), e.Texto(100), e.tam_imagem, e.tam); }

// The selection table. For one code the rows are tried in this order; the first whose
// condition holds is run.
const RegraSelecao kTabela[] = {
    {"17", C::Sempre, "GerarBinCurto", kVIgualX, Curto},
    {"18", C::Modelo5400, "AlterarIntervaloPosicaoVorlak", 0,
     [](E& e) {
       // Model 5400 takes a different generator for code 18 and reports 243 to the controller.
       e.msg = e.raster.AlterarIntervaloPosicaoVorlak(kModo, e.Texto(35), e.Texto(211), e.Texto(212), e.tam);
       e.codigo_informado = 243;
     }},
    {"18", C::Sempre, "GerarBinSaida", 0,
     [](E& e) { e.msg = e.raster.GerarBinSaida(kModo, e.T(35), e.T0(162), e.T0(163), e.T(211), e.T(212), e.tam); }},
    {"19", C::Modelo5400, "GerarBinTextoFornecedor", 0,
     [](E& e) { e.msg = e.raster.GerarBinTextoFornecedor(kModo, 19, e.Texto(38), e.tam); }},
    {"19", C::Console5, "GerarBinTextoDisplayDividido", kRegraTextoS | kMeioTexto70,
     [](E& e) {
       // Console type 5 splits the text: the second part lands in segunda, with its length in
       // tam_segunda.
       e.msg = e.raster.GerarBinTextoDisplayDividido(kModo, e.T(36), e.T(41), e.T(37), e.Texto(38), e.segunda,
                                                     e.tam_segunda, e.tam);
     }},
    {"19", C::Sempre, "GerarBinTextoDisplay", kRegraTextoS | kMeioTexto70,
     [](E& e) { e.msg = e.raster.GerarBinTextoDisplay(kModo, e.T(36), e.T(37), e.Texto(38), e.tam); }},
    {"20,21,31-38", C::Sempre, "GerarBinParametro", 0,
     [](E& e) { e.msg = e.raster.GerarBinParametro(kModo, e.Codigo(), e.T(35), e.tam); }},
    {"22", C::Sempre, "GerarBinParametroDuplo", 0,
     [](E& e) { e.msg = e.raster.GerarBinParametroDuplo(kModo, e.T(35), e.T(113), e.T(114), e.tam); }},
    {"23-29", C::Sempre, "GerarBinParametroSeletor", 0, Seletor},
    {"30", C::Modelo5400, "RecusarExecucaoMacroVorlak", 0,
     [](E& e) {
       // Values 2 and 130 report 239, values 3 and 131 report 238, and any other value keeps the
       // code 30.
       int32_t valor = e.T(54);
       e.msg = e.raster.RecusarExecucaoMacroVorlak(kModo, valor, e.Texto(249), e.tam);
       if (valor == 2 || valor == 130) e.codigo_informado = 239;
       if (valor == 3 || valor == 131) e.codigo_informado = 238;
     }},
    {"30", C::Sempre, "GerarBinParametroSeletorValor", 0,
     [](E& e) { e.msg = e.raster.GerarBinParametroSeletorValor(kModo, e.T(35), e.T(114), e.T(54), e.tam); }},
    {"40-46,85-88", C::Sempre, "GerarBinConf", 0, [](E& e) { Conf(e, e.T0(101)); }},
    {"47,63,82-84,89,100,105,112-116,123,232", C::Sempre, "GerarBinCurto", 0, Curto},
    {"48", C::ListasServidor2, "GerarDadosAlvos", kZeraS | kServidor2, Alvos},
    {"48", C::Listas, "GerarDadosAlvos", kZeraS | kServidor1, Alvos},
    {"48", C::Sempre, "GerarBinAlvos", kZeraS | kSegmenta,
     [](E& e) {
       // Fallback for code 48 when the model cannot download lists; the output is segmented
       // through kSegmenta.
       e.msg = e.raster.GerarBinAlvos(kModo, e.N(), e.T(97), e.Texto(98), e.T(216), e.TNumero(217), e.T(218), e.T(219),
                                      e.tam);
     }},
    {"49", C::ListasServidor2, "GerarDadosRotas", kZeraS | kServidor2, Rotas},
    {"49", C::Listas, "GerarDadosRotas", kZeraS | kServidor1, Rotas},
    {"49", C::Sempre, "GerarBinRotas", kZeraS | kSegmenta,
     [](E& e) {
       e.msg = e.raster.GerarBinRotas(kModo, e.N(), e.T(102), e.Texto(99), e.Texto(108), e.tam);
       // Logs N itself, under the name of the remote-operation token.
       Log().Grava(5, "[CGravaControlador][fnGeraBinarios] TK_OPERACAOREMOTA=%d", e.N());
     }},
    {"50", C::ListasServidor2, "GerarDadosCercas", kZeraS | kServidor2, Cercas},
    {"50", C::Listas, "GerarDadosCercas", kZeraS | kServidor1, Cercas},
    {"50", C::Sempre, "GerarBinCercas", kZeraS | kSegmenta,
     [](E& e) { e.msg = e.raster.GerarBinCercas(kModo, e.N(), e.T(103), e.Texto(100), e.tam); }},
    {"51-53,55", C::Sempre, "", 0, [](E&) {}},
    {"54", C::Sempre, "GerarBinOperacaoRemota", 0,
     [](E& e) { e.msg = e.raster.GerarBinOperacaoRemota(kModo, e.N(), e.tam); }},
    {"56,57", C::Sempre, "GerarBinConf", 0, [](E& e) { Conf(e, e.N()); }},
    {"64,66", C::Sempre, "GerarBinConf", 0, [](E& e) { Conf(e, e.T0(101)); }},
    {"65", C::Sempre, "GerarBinParametroSeletor", 0, Seletor},
    {"68", C::Sempre, "GerarBinConf", 0, [](E& e) { Conf(e, 0); }},
    {"70", C::Sempre, "GerarBinIdentidade", kZeraS,
     [](E& e) { e.msg = e.raster.GerarBinIdentidade(kModo, e.Texto(91), e.tam); }},
    {"71", C::TextosServidor2, "GerarDadosTextos", kZeraS | kServidor2, TextosDados},
    {"71", C::Textos, "GerarDadosTextos", kZeraS | kServidor1, TextosDados},
    {"71", C::Sempre, "GerarBinTextoEmpacotado", kZeraS | kSegmenta,
     [](E& e) {
       Passo("ponto 3");
       Passo("ponto 2a");
       e.msg = e.raster.GerarBinTextoEmpacotado(kModo, e.N(), e.Texto(155), e.tam);
     }},
    {"72-77,81,97,99,118,119,121,223", C::Sempre, "GerarBinConfEstendida", 0,
     [](E& e) { ConfEstendida(e, e.Codigo()); }},
    {"78", C::Sempre, "GerarBinChamadaLongaDistancia", kZeraS | kSegmenta,
     [](E& e) {
       // Three number-and-text pairs, from tokens 156/158, 157/159 and 160/161, go to the
       // generator.
       e.msg = e.raster.GerarBinChamadaLongaDistancia(kModo, e.N(), e.T(156), e.Texto(158), e.T(157), e.Texto(159),
                                                      e.T(160), e.Texto(161), e.tam);
     }},
    {"79", C::Sempre, "GerarBinGrupo", 0, [](E& e) { e.msg = e.raster.GerarBinGrupo(kModo, e.Texto(91), e.tam); }},
    {"80", C::Sempre, "GerarBin80", 0, [](E& e) { e.msg = e.raster.GerarBin80(kModo, e.T(114), e.T(54), e.tam); }},
    {"90,91", C::Sempre, "GerarBinConfEstendida", 0, [](E& e) { ConfEstendida(e, 69); }},
    {"92", C::TextosServidor2, "GerarDadosMacros", kZeraS | kServidor2, MacrosDados},
    {"92", C::Textos, "GerarDadosMacros", kZeraS | kServidor1, MacrosDados},
    {"92", C::Console5, "GerarBinMacros", kZeraS | kSegmenta, MacrosLista},
    {"92", C::Sempre, "GerarBinMacros", kZeraS | kSegmenta, MacrosLista},
    {"93", C::Sempre, "GerarBinConfDisplay", kZeraS | kSegmenta,
     [](E& e) {
       // Token 38 text is passed only when token 204 is 1 or 2.
       int32_t b = e.T(204);
       e.msg = e.raster.GerarBinConfDisplay(kModo, e.N(), b, e.T(205), e.T(206), b == 1 || b == 2 ? e.Texto(38) : "",
                                            e.tam);
     }},
    {"94", C::Sempre, "GerarBin94", 0, [](E& e) { e.msg = e.raster.GerarBin94(kModo, e.T(208), e.T(204), e.tam); }},
    {"95", C::Sempre, "GerarBinCurto", kVIgual2, Curto},
    {"96", C::Console5, "GerarBin96Console5", 0,
     [](E& e) { e.msg = e.raster.GerarBin96Console5(kModo, e.T(37), e.T(41), e.T(213), e.tam); }},
    {"96", C::Sempre, "GerarBin96", 0, [](E& e) { e.msg = e.raster.GerarBin96(kModo, e.T(213), e.tam); }},
    {"98", C::Sempre, "GerarBinConf", kZeraS, [](E& e) { Conf(e, e.N()); }},
    {"101", C::Sempre, "GerarBin101", 0,
     [](E& e) { e.msg = e.raster.GerarBin101(kModo, e.T(211), e.T(212), e.tam); }},
    {"102", C::Servidor2, "GerarDadosGenericos", kZeraS | kServidor2, [](E& e) { Generico(e, 0); }},
    {"102", C::Sempre, "GerarDadosGenericos", kZeraS | kServidor1, [](E& e) { Generico(e, 0); }},
    {"103", C::Sempre, "GerarBin103", 0, [](E& e) { e.msg = e.raster.GerarBin103(kModo, e.T(234), e.tam); }},
    {"106", C::Sempre, "GerarBinMensagemTexto", kRegraTextoS,
     [](E& e) {
       // Same two-message contract as the split display text: segunda holds the second part.
       e.msg = e.raster.GerarBinMensagemTexto(kModo, e.T(203), e.T(37), e.T(41), e.Texto(38), e.segunda, e.tam_segunda,
                                              e.tam);
     }},
    {"107", C::Sempre, "GerarBinMensagemDados", kRegraTextoS | kMeioTexto70,
     [](E& e) {
       e.msg = e.raster.GerarBinMensagemDados(kModo, e.T(41), e.T(37), e.Texto(38), e.segunda, e.tam_segunda, e.tam);
     }},
    {"117", C::Sempre, "GerarBinCurto", kZeraS, Curto},
    {"120", C::Sempre, "GerarBin120", 0, [](E& e) { e.msg = e.raster.GerarBin120(kModo, e.Texto(91), e.tam); }},
    {"122", C::Servidor2, "GerarDadosGenericos", kZeraS | kServidor2, [](E& e) { Generico(e, 6); }},
    {"122", C::Sempre, "GerarDadosGenericos", kZeraS | kServidor1, [](E& e) { Generico(e, 6); }},
    {"124,125", C::Sempre, "GerarBinConfEstendida", 0, [](E& e) { ConfEstendida(e, 128); }},
    {"227", C::Sempre, "GerarBin227", 0, [](E& e) { e.msg = e.raster.GerarBin227(kModo, e.T(229), e.tam); }},
    {"228", C::Sempre, "GerarBin228", 0,
     [](E& e) { e.msg = e.raster.GerarBin228(kModo, e.T(204), e.Texto(176), e.T(177), e.tam); }},
    {"230", C::Sempre, "GerarBin230", 0, [](E& e) { e.msg = e.raster.GerarBin230(kModo, e.T(35), e.tam); }},
    {"231", C::Sempre, "GerarBinConfElp", kZeraS | kSegmenta,
     [](E& e) {
       Log().Grava(5, "[%s] [%s] %s", kClasse, kOperacao, "CONFIGURARELP");
       // Logged at level 5 before the generator runs.
       e.msg = e.raster.GerarBinConfElp(kModo, e.N(), e.Texto(239), e.tam);
     }},
    {"233", C::Sempre, "GerarBinParametroSeletor", 0, Seletor},
    {"234-236", C::Sempre, "GerarBinValorCodificado", 0,
     [](E& e) { e.msg = e.raster.GerarBinValorCodificado(kModo, e.T(204), e.Texto(91), e.tam); }},
    {"238,239,241,247,248", C::Sempre, "GerarBinCurto", 0, Curto},
    {"245", C::Sempre, "GerarBinTextoFornecedor", 0,
     [](E& e) { e.msg = e.raster.GerarBinTextoFornecedor(kModo, 245, e.Texto(250), e.tam); }},
    {"246", C::Sempre, "GerarBinTextoFornecedor", 0,
     [](E& e) { e.msg = e.raster.GerarBinTextoFornecedor(kModo, 246, e.Texto(249), e.tam); }},
};

// The index covers codes 0 to 255; SelecionaRegra gives no row for any code outside that range.
constexpr size_t kCodigos = 256;

// The rows of each code, in table order.
const std::array<std::vector<const RegraSelecao*>, kCodigos>& Indice() {
  // Built once, on first call, from the codes strings; each string must hold only decimal codes
  // within 0 to 255, joined by '-' for ranges and ',' for lists.
  static const auto indice = [] {
    std::array<std::vector<const RegraSelecao*>, kCodigos> idx;
    for (const RegraSelecao& r : kTabela) {
      const char* p = r.codigos;
      while (*p != '\0') {
        char* fim = nullptr;
        // For "40-46,85-88", the first pass reads 40, sees '-' and reads 46, then records rows for
        // 40 to 46 inclusive.
        long de = std::strtol(p, &fim, 10);
        long ate = de;
        if (*fim == '-') ate = std::strtol(fim + 1, &fim, 10);
        // A code named by several rows collects them in table order, which is the priority
        // SelecionaRegra follows.
        for (long c = de; c <= ate; ++c) idx[static_cast<size_t>(c)].push_back(&r);
        // A comma moves past the separator; at the terminating '\0' the while loop ends.
        p = *fim == ',' ? fim + 1 : fim;
      }
    }
    return idx;
  }();
  return indice;
}

// t170 is token 170; every ...Servidor2 condition needs it to equal 1, in addition to the model
// test where there is one.
bool Condicao(CondicaoSelecao c, const DadosVeiculo& v, long t170) {
  switch (c) {
    case C::Sempre: return true;
    case C::Modelo5400: return v.modelo == 5400;
    case C::Console5: return v.tipo_console == 5;
    case C::ListasServidor2: return BaixaListas(v) && t170 == 1;
    case C::Listas: return BaixaListas(v);
    case C::TextosServidor2: return BaixaTextos(v) && t170 == 1;
    case C::Textos: return BaixaTextos(v);
    case C::Servidor2: return t170 == 1;
  }
  return false;
}

bool Modelo(int32_t modelo, std::initializer_list<int32_t> lista) {
  for (int32_t m : lista) {
    if (m == modelo) return true;
  }
  return false;
}

// Delivery means M from the GPRS flag, S, the vehicle's model and tokens 209, 220, 221
// and 228.
uint8_t MeioEntrega(const ComandoCodificado& c, const CPostCC& post, int32_t modelo) {
  // Starting value: off the satellite path 0; on it, with S still 2, 3 when GPRS is on and 2 when
  // off; a row that zeroed S gives 1 or 0.
  int m = c.gprs + c.s;
  long t209 = post.GetTokenInt(209, 10);
  // Token 220 = 1 overrides: 5 when the raw token 209 is 1, otherwise 4. PermiteDesativaGPRS does
  // not affect this read.
  if (post.GetTokenInt(220, 10) == 1) m = t209 == 1 ? 5 : 4;
  Passo("ponto 6");
  // These model lists override whatever the tokens chose above.
  if (Modelo(modelo, {300, 1454, 4454})) m = 6;
  if (Modelo(modelo, {1464, 1484, 4464, 4484})) {
    m = 7;
    if (t209 == 1) m = 2;
    // Checked last, so S = 0 wins over token 209: M is 6 for these models whenever S was zeroed.
    if (c.s == 0) m = 6;
  }
  Passo("ponto 8");
  // Adds 128 to any value so far, for example 6 becomes 134.
  if (post.GetTokenInt(221, 10) == 1) m += 128;
  // Token 228 = 1 replaces everything before it, the 128 included, with 1.
  if (post.GetTokenInt(228, 10) == 1) m = 1;
  Passo("ponto 9");
  return static_cast<uint8_t>(m);
}

}  // namespace

// The whole static table, in the order rows are tried.
std::span<const RegraSelecao> TabelaSelecao() { return kTabela; }

const RegraSelecao* SelecionaRegra(long codigo, const DadosVeiculo& veiculo, long t170) {
  // Rejects codes the 256-entry index cannot hold, including -1 from an absent or unreadable token
  // 5.
  if (codigo < 0 || codigo >= static_cast<long>(kCodigos)) return nullptr;
  for (const RegraSelecao* r : Indice()[static_cast<size_t>(codigo)]) {
    // The first row whose condition holds wins; a code's Sempre row comes last, so it acts as the
    // default.
    if (Condicao(r->condicao, veiculo, t170)) return r;
  }
  return nullptr;
}

bool BaixaListas(const DadosVeiculo& v) { return CRasterCmd::ModeloVersaoNova(v.modelo, v.versao); }

bool BaixaTextos(const DadosVeiculo& v) { return v.modelo == 454 || BaixaListas(v); }

// Version ranges go through CRasterCmd::ComparaVersao; for model 1480, "4.10." keeps S, and
// "4.50." does not.
bool MantemSTexto(const DadosVeiculo& v) {
  if (v.modelo == 1484 || v.modelo == 4484) return true;
  if (v.modelo != 1480) return false;
  bool faixa = CRasterCmd::ComparaVersao(v.versao, "4.02.") >= 0 && CRasterCmd::ComparaVersao(v.versao, "4.50.") < 0;
  return faixa || CRasterCmd::ComparaVersao(v.versao, "4.51.a") > 0;
}

int ContaSegmentos(size_t tamanho) {
  if (tamanho <= 2) return 0;
  // Ceiling division of the body over 198 bytes: 200 bytes give 395 / 198 = 1, and 201 bytes give
  // 396 / 198 = 2.
  return static_cast<int>((tamanho - 2 + 197) / 198);
}

ComandoCodificado CodificaComando(const CPostCC& post, const DadosVeiculo& veiculo, CRasterCmd& raster,
                                  int permite_desativa_gprs) {
  ComandoCodificado c;
  Passo("");
  // Token 5 and token 33 are read as hexadecimal, token 101 as decimal.
  c.codigo = post.GetTokenInt(5, 16);
  c.codigo_informado = c.codigo;
  c.id_cc = post.cabecalho.idCC;
  c.veiculo = static_cast<int32_t>(post.GetTokenInt(33, 16));
  c.operacao = static_cast<int32_t>(post.GetTokenInt(101, 10));

  // The satellite path applies when any of bits 9 to 12 of the means word is set.
  c.meio = static_cast<uint16_t>(post.cabecalho.Comunic);
  // Multiplying by 8 shifts left 3 and the mask keeps 16 bits, so bits 9 to 12 land on bits 12 to
  // 15: 0x0400 becomes 0x2000, and 0x2000 >> 12 is 2.
  unsigned calc = (c.meio * 8u) & 0xFFFFu;
  Log().Grava(6, "MeioCom=%d", c.meio);
  Log().Grava(6, "MeioCalc=%d", static_cast<int>(calc));
  Log().Grava(6, "MeioCalc=%d", static_cast<int>(calc >> 12));
  long g = post.GetTokenInt(209, 10);
  // With PermiteDesativaGPRS set to 1, token 209 counts as 0 for every code but 0x74.
  if (permite_desativa_gprs == 1 && c.codigo != 0x74) g = 0;
  if ((calc >> 12) != 0) {
    // GPRS is 0 when token 209 (after the rule above) is 1 and 1 otherwise; X is 1 unless the
    // header's TCentral is 1.
    c.gprs = g == 1 ? 0 : 1;
    c.satelite = true;
    c.s = 2;
    c.x = post.cabecalho.TCentral != 1 ? 1 : 0;
  }

  Log().Grava(5, "[%s] [%s] %s %ld", kClasse, kOperacao, "ponto 2", c.codigo);
  const RegraSelecao* regra = SelecionaRegra(c.codigo, veiculo, post.GetTokenInt(170, 10));
  if (regra != nullptr) {
    // Zeroed and kept on the stack until its used part is copied below.
    std::array<uint8_t, CRasterCmd::kTamSegundaMensagem> segunda{};
    std::vector<uint8_t> imagem;
    bool servidor = (regra->efeitos & (kServidor1 | kServidor2)) != 0;
    if (servidor) imagem.resize(CRasterCmd::kTamImagem);
    // Positional initialization follows the field order of EstadoSelecao; codigo_informado starts
    // at the code itself.
    EstadoSelecao e{post,
                    veiculo,
                    raster,
                    c.codigo,
                    c.s,
                    (regra->efeitos & kServidor2) != 0 ? CRasterCmd::Formato::Servidor2 : CRasterCmd::Formato::Servidor1,
                    segunda,
                    imagem,
                    nullptr,
                    0,
                    0,
                    0,
                    c.codigo};
    // Rows with an empty generator, codes 51 to 53 and 55, set nothing, so the message stays
    // empty.
    regra->gera(e);
    c.gerador = regra->gerador;
    c.codigo_informado = e.codigo_informado;
    if (e.msg != nullptr) c.mensagem.assign(e.msg, e.msg + e.tam);
    if (e.tam_segunda > 0) c.segunda.assign(segunda.begin(), segunda.begin() + static_cast<std::ptrdiff_t>(e.tam_segunda));
    if (servidor) {
      c.servidor = (regra->efeitos & kServidor2) != 0 ? 2 : 1;
      // Only tam_imagem bytes are kept; when it is 0, dados is empty.
      c.dados.assign(imagem.begin(), imagem.begin() + static_cast<std::ptrdiff_t>(e.tam_imagem));
    }
    unsigned ef = regra->efeitos;
    // Effects run after the generator, so ConfEstendida has already seen the S from before the
    // effects.
    if ((ef & kZeraS) != 0 || ((ef & kRegraTextoS) != 0 && !MantemSTexto(veiculo))) c.s = 0;
    if ((ef & kMeioTexto70) != 0 && e.Texto(38).size() > 70) c.meio &= static_cast<uint16_t>(~kBitsMeioSatelite);
    // Off the satellite path V stays 255 for every row.
    if ((ef & kVIgualX) != 0 && c.satelite) c.v = static_cast<uint8_t>(c.x);
    if ((ef & kVIgual2) != 0 && c.satelite) c.v = 2;
    // Counted from the copied message, so T matches exactly what Segmenta will split.
    if ((ef & kSegmenta) != 0) c.segmentos = ContaSegmentos(c.mensagem.size());
  }

  Passo("ponto 4");
  Passo("ponto 4a");
  Log().Grava(5, "[%s] [%s] idMsg=%ld", kClasse, kOperacao, post.GetTokenInt(1, 10));
  const char* modras = post.GetToken(2);
  Log().Grava(5, "[%s] [%s] lpszModRas=[%s]", kClasse, kOperacao, modras != nullptr ? modras : "");
  Log().Grava(5, "[%s] [%s] dwTamBin=%zu", kClasse, kOperacao, c.mensagem.size());
  Passo("ponto 5");

  // Satellite delivery: the mode flag goes and bit 0 carries X.
  if (c.satelite && !c.mensagem.empty()) {
    // On the satellite path bit 7 of the first byte is cleared; while S is nonzero bit 0 takes X,
    // so 0x81 with X = 0 becomes 0x00.
    c.mensagem[0] &= 0x7F;
    if (c.s != 0) c.mensagem[0] = static_cast<uint8_t>((c.mensagem[0] & 0xFE) | c.x);
  }
  // Computed after the row effects, so a zeroed S already shows in M.
  c.m = MeioEntrega(c, post, veiculo.modelo);
  c.tamanho = c.mensagem.size() + c.segunda.size();
  // Segmented commands leave bits 10 to 12 of the means word cleared, as kMeioTexto70 does.
  if (c.segmentos != 0) c.meio &= static_cast<uint16_t>(~kBitsMeioSatelite);
  return c;
}

// For 300 bytes with T = 2: segment 1 is bytes 0 and 1 plus bytes 2 to 199, and segment 2 is bytes
// 0 and 1 plus bytes 200 to 299.
std::vector<std::vector<uint8_t>> Segmenta(std::span<const uint8_t> mensagem, int segmentos) {
  std::vector<std::vector<uint8_t>> out;
  // Returns no segments when T is not positive or the message lacks both header bytes.
  if (segmentos <= 0 || mensagem.size() < 2) return out;
  constexpr size_t kCorpo = 198;
  out.reserve(static_cast<size_t>(segmentos));
  for (int s = 1; s <= segmentos; ++s) {
    // Clamped to the message end, so a T larger than needed yields segments holding only the two
    // header bytes.
    size_t de = std::min(mensagem.size(), 2 + kCorpo * static_cast<size_t>(s - 1));
    size_t ate = std::min(mensagem.size(), de + kCorpo);
    std::vector<uint8_t> seg;
    seg.reserve(2 + ate - de);
    seg.push_back(mensagem[0]);
    seg.push_back(mensagem[1]);
    seg.insert(seg.end(), mensagem.begin() + static_cast<std::ptrdiff_t>(de),
               mensagem.begin() + static_cast<std::ptrdiff_t>(ate));
    if (segmentos > 1) {
      // With one segment, the header bytes are kept unchanged.
      seg[0] = static_cast<uint8_t>((seg[0] & 0xFE) | (s == 1 ? 0x01 : 0x00));
      seg[1] = static_cast<uint8_t>((seg[1] & 0x7F) | (s == segmentos ? 0x80 : 0x00));
    }
    out.push_back(std::move(seg));
  }
  return out;
}

namespace {

// Controller numbers follow one another, wrapping like the 32-bit column.
int32_t ProximoIdCC(int32_t id_cc, size_t passo) {
  // Unsigned addition wraps instead of overflowing: 2147483647 plus 1 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(id_cc) + static_cast<uint32_t>(passo));
}

}  // namespace

std::vector<EnvioControlador> PlanoEnvio(const ComandoCodificado& c) {
  std::vector<EnvioControlador> envios;
  if (c.segmentos != 0) {
    // Segment i takes controller number id_cc + i; the second message is never queued on this
    // path.
    std::vector<std::vector<uint8_t>> segs = Segmenta(c.mensagem, c.segmentos);
    for (size_t i = 0; i < segs.size(); ++i) {
      envios.push_back({ProximoIdCC(c.id_cc, i), std::move(segs[i]), true});
    }
    return envios;
  }
  envios.push_back({c.id_cc, c.mensagem, false});
  // The second message takes the next controller number, and only when no download server is
  // involved.
  if (c.servidor == 0 && !c.segunda.empty()) envios.push_back({ProximoIdCC(c.id_cc, 1), c.segunda, false});
  return envios;
}

controlador::DadosRegistro DadosDoEnvio(const CabecalhoComando& h, const ComandoCodificado& c,
                                        const EnvioControlador& e, int32_t id_base) {
  controlador::DadosRegistro d;
  d.id_msg_cc = e.id_msg_cc;
  d.veiculo = c.veiculo;
  d.operadora = h.Operadora;
  d.cmd_csd = h.CmdCSD;
  d.ddd = h.DDD;
  d.fone = h.Fone;
  d.id_base = id_base;
  // The means word after any clearing of bits 10 to 12, while meio below is the delivery means M.
  d.comunic = c.meio;
  // The view into e.mensagem is valid only while e lives.
  d.mensagem = e.mensagem;
  d.meio = c.m;
  d.cstation = h.CStation;
  d.password = h.PassWord;
  d.terminal_id = h.TerminalId;
  d.daddress = h.DAddress;
  d.v = c.v;
  return d;
}
