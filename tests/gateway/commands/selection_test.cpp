// Tele-command selection: every row of the table against the generator it must run with
// the post values it must pass, the effects on the delivery state, the delivery means,
// the satellite rewrite of the first byte, segmentation and the list of messages sent.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/commands/selection.h"
#include "tests/support/temp_dir.h"

namespace {

// Each vehicle is a model, a version text and a console type. kComum gets each code's default
// generator in the table below, while k5400 and kConsole5 select the other generators of codes 18,
// 19, 30, 92 and 96.
const DadosVeiculo kComum{100, "1.00", 0};
const DadosVeiculo k5400{5400, "", 0};
const DadosVeiculo kConsole5{100, "", 5};
const DadosVeiculo kBaixa{1480, "5.10", 0};  // download-capable for lists and texts
const DadosVeiculo k454{454, "", 0};         // download-capable for texts only

// Holds the items read by the identity, group, configuration and 120 generators, so the rows for
// those codes pass this same text as token 91.
const char* const kTexto91 =
    "_TIME30_SID7_DDD11_FONE5551234_GR01A1_GR022_GR033_GR044_GR055_GR066_GR077_GR088_GR09123_GR10456"
    "_GR1111_GR12789_GR13321_GR14FF_GR1515_AC015_AC026_AC03300_TEMP3_SMOT10_SA0177_CN0199";
// Lists passed unchanged as tokens 98, 99, 108, 100 and 202 and also straight to the generators,
// so both sides parse the same text.
const char* const kAlvos = "00102345300S04630150W121381|00202345310S04630160W111181|";
const char* const kSegmentos = "0102345300S04630150W02345310S04630160W000110001|\n";
const char* const kPontos = "000102345302S04630152W|000102345306S04630155W|";
const char* const kCercas = "02345300S04630150W10100020012000000111111|";
const char* const kMacros =
    "[0000ABCD|GROUP|NAME|||||||||||]01]05]"
    "ITEM ONE||||||||]01]02]03]04";

// The post every case starts from: distinct values, so that a token given to the wrong
// argument changes the message.
std::map<int, std::string> PostPadrao() {
  // Numeric tokens hold distinct values (35 = 3, 113 = 4, 114 = 6, 212 = 300), so a row's expected
  // arguments show which token fed which argument. Token 33 "4D2" is read as hex for the vehicle,
  // and 101 "4242" as the operation number.
  return {{1, "77"},         {2, "MOD.1"},       {33, "4D2"},         {35, "3"},        {36, "1"},
          {37, "9"},         {38, "HELLO"},      {41, "0"},           {54, "130"},      {91, kTexto91},
          {97, "1"},         {98, kAlvos},       {99, kSegmentos},    {100, kCercas},   {101, "4242"},
          {102, "2"},        {103, "3"},         {108, kPontos},      {113, "4"},       {114, "6"},
          {155, "HELLO WORLD"}, {156, "1"},      {157, "1"},          {158, "00011021031"},
          {159, "0005500123456789"},             {160, "1"},          {161, "00030"},   {163, "200000"},
          {176, "10.1.2.3"}, {177, "5000"},      {200, "1"},          {201, "1"},       {202, kMacros},
          {203, "123456"},   {204, "1"},         {205, "2"},          {206, "70000"},   {208, "12"},
          {211, "4"},        {212, "300"},       {213, "4660"},       {216, "1"},       {218, "1"},
          {219, "0"},        {229, "8"},         {231, "7_3_A1B2C3|"},                  {232, "00001 01 02 03 04 1 0 0000012345"},
          {233, "9_[AB^C]"}, {234, "99999"},     {239, "CONFIG ELP"}, {249, "REFUSED"}, {250, "FIVE"}};
}

using Ajustes = std::vector<std::pair<int, const char*>>;  // nullptr removes the token

// Builds the post for one case in a fixed order: defaults, then token 5 set to the code, then the
// row's changes, then a new header with idCC 5000 and the given communication word and central
// type.
void Preenche(CPostCC& post, int codigo, const Ajustes& ajustes, int32_t comunic, int tcentral) {
  std::map<int, std::string> tokens = PostPadrao();
  char code[16];
  // Uppercase hex with at least two digits: 17 gives "11", 232 gives "E8", and 1000 gives "3E8",
  // which still fits the 16-byte buffer.
  std::snprintf(code, sizeof code, "%02X", codigo);
  tokens[5] = code;
  // Applied after the defaults, so a row can override or remove any token, token 5 included.
  for (const auto& [t, v] : ajustes) {
    if (v == nullptr) {
      tokens.erase(t);
    } else {
      tokens[t] = v;
    }
  }
  // Called before any token is set, because post_ is reused by every Codifica call within a test.
  post.Limpa();
  for (const auto& [t, v] : tokens) post.SetToken(t, v);
  // The header is value-initialised, so only idCC, Comunic and TCentral carry values from the
  // case.
  post.cabecalho = CabecalhoComando{};
  post.cabecalho.idCC = 5000;
  post.cabecalho.Comunic = comunic;
  post.cabecalho.TCentral = static_cast<uint8_t>(tcentral);
}

// Splits a comma list such as "20,21,31" into codes. std::stoi throws on an empty or non-numeric
// item, so each list must be well formed.
std::vector<int> Codigos(const char* lista) {
  std::vector<int> out;
  std::stringstream in(lista);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::stoi(item));
  return out;
}

// What the generator gives when called directly.
struct Esperado {
  // Filled by Fim from the generator's outputs, so they compare directly with the vectors in
  // ComandoCodificado.
  std::vector<uint8_t> msg;
  std::vector<uint8_t> segunda;
  std::vector<uint8_t> dados;
  // Zero-filled image of kTamImagem bytes; only its first tam_img bytes become dados.
  std::vector<uint8_t> imagem = std::vector<uint8_t>(CRasterCmd::kTamImagem);
  // Second-message buffer; tam_seg says how much of it Fim copies into segunda.
  uint8_t seg[CRasterCmd::kTamSegundaMensagem] = {};
  size_t tam_seg = 0;
  size_t tam_img = 0;

  // Null when the generator gave no message, and msg then stays empty.
  const uint8_t* p = nullptr;  // what the generator returned, with its length
  size_t n = 0;

  // Must run after the generator call, since it copies p, seg and imagem as they stand at that
  // moment.
  void Fim() {
    if (p != nullptr) msg.assign(p, p + n);
    segunda.assign(seg, seg + tam_seg);
    dados.assign(imagem.begin(), imagem.begin() + static_cast<std::ptrdiff_t>(tam_img));
  }
  // Uses mode 1, the chosen server format, and sections and number equal to tokens 231, 233 and
  // 101 of PostPadrao, so the direct call gets the same inputs that selection reads from the post.
  CRasterCmd::DadosComuns Comuns(CRasterCmd::Formato f) {
    CRasterCmd::DadosComuns d;
    d.modo = 1;
    d.formato = f;
    d.imagem = imagem;
    d.secoes_bytes = "7_3_A1B2C3|";
    d.secoes_texto = "9_[AB^C]";
    d.n = 4242;
    return d;
  }
};

using Gera = std::function<void(CRasterCmd&, int codigo, Esperado&)>;
// The download rows use S1 for server 1 and S2 for server 2; token 170 "1" selects server 2.
constexpr auto S1 = CRasterCmd::Formato::Servidor1;
constexpr auto S2 = CRasterCmd::Formato::Servidor2;

// Fixture holding a temporary directory with a configuration file. raster_ is used by
// CodificaComando and direto_ by the direct calls, and both are given the same directory.
class Selecao : public ::testing::Test {
 protected:
  // Both instances see this one BMorvanta.ini, so any setting read from it is the same for the
  // expected message and the selected one.
  void SetUp() override {
    dir_.Write("BMorvanta.ini",
               "[BootLoader]\nIP=10.0.0.1\nPorta=5000\n[BootLoader2]\nIP=10.0.0.2\nPorta=6000\n"
               "[Config]\nLatCentral=-567880\n");
  }
  // Fills post_ for the code and returns what CodificaComando selects. comunic 0 is the cellular
  // path and kSatelite the satellite one; permite is passed through unchanged.
  ComandoCodificado Codifica(int codigo, const DadosVeiculo& v, const Ajustes& a = {}, int32_t comunic = 0,
                             int tcentral = 2, int permite = 0) {
    Preenche(post_, codigo, a, comunic, tcentral);
    return CodificaComando(post_, v, raster_, permite);
  }

  TempDir dir_;
  // dir_ is declared first, so it is constructed before these two members read its path.
  CRasterCmd raster_{dir_.path()};
  CRasterCmd direto_{dir_.path()};
  CPostCC post_;
};

// 1105 = 0x451, with bits 0, 4, 6 and 10 set. Segmentation clears bits 10 to 12: 1105 & ~0x1C00 =
// 81.
constexpr int32_t kSatelite = 1105;  // bit 10 set: the satellite path

}  // namespace

// For every row and each of its codes, runs the row's generator directly on direto_ and then
// selects through Codifica. It requires the same generator name, bytes, second message, data,
// server, segment count and reported code, with S 0 on the cellular path and the row's S on the
// satellite path.
TEST_F(Selecao, EveryRowRunsItsGeneratorWithItsTokensAndEffects) {
  struct Case {
    const char* codigos;
    DadosVeiculo veiculo;
    Ajustes ajustes;
    // Name CodificaComando must report. It is empty for codes without a row, whose gera does
    // nothing.
    const char* gerador;
    Gera gera;
    int s_satelite;    // S after the row when the satellite path set it to 2
    // True when the message goes out in segments, counted by ContaSegmentos from its size.
    bool segmenta;
    // 0 when no download server is used, otherwise 1 or 2.
    int servidor;
    long informado;    // -1: the command code itself
  };
  const std::string t91 = kTexto91;
  // Some codes appear in several rows that differ by vehicle or token changes. Code 30 on model
  // 5400 reports 239 for reasons 2 and 130 and 238 for 3 and 131, which equal the leading bytes
  // 0xEF and 0xEE of those refusals; reason 5 reports the code itself. Code 18 on model 5400
  // reports 243 = 0xF3, the leading byte of AlterarIntervaloPosicaoVorlak.
  const Case cases[] = {
      {"17", kComum, {}, "GerarBinCurto", [](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinCurto(1, c, e.n); }, 2, false, 0, -1},
      {"18", k5400, {}, "AlterarIntervaloPosicaoVorlak",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.AlterarIntervaloPosicaoVorlak(1, "3", "4", "300", e.n); }, 2, false, 0, 243},
      {"18", kComum, {}, "GerarBinSaida",  // token 162 absent counts as 0
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinSaida(1, 3, 0, 200000, 4, 300, e.n); }, 2, false, 0, -1},
      {"18", kComum, {{162, "-1"}, {163, "-1"}}, "GerarBinSaida",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinSaida(1, 3, 0, 0, 4, 300, e.n); }, 2, false, 0, -1},
      {"19", k5400, {}, "GerarBinTextoFornecedor",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinTextoFornecedor(1, 19, "HELLO", e.n); }, 2, false, 0, -1},
      {"19", kConsole5, {}, "GerarBinTextoDisplayDividido",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarBinTextoDisplayDividido(1, 1, 0, 9, "HELLO", e.seg, e.tam_seg, e.n);
       }, 0, false, 0, -1},
      {"19", kComum, {}, "GerarBinTextoDisplay",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinTextoDisplay(1, 1, 9, "HELLO", e.n); }, 0, false, 0, -1},
      {"20,21,31,32,33,34,35,36,37,38", kComum, {}, "GerarBinParametro",
       [](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinParametro(1, c, 3, e.n); }, 2, false, 0, -1},
      {"22", kComum, {}, "GerarBinParametroDuplo",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinParametroDuplo(1, 3, 4, 6, e.n); }, 2, false, 0, -1},
      {"23,24,25,26,27,28,29,65,233", kComum, {}, "GerarBinParametroSeletor",
       [](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinParametroSeletor(1, c, 3, 6, e.n); }, 2, false, 0, -1},
      {"30", k5400, {}, "RecusarExecucaoMacroVorlak",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.RecusarExecucaoMacroVorlak(1, 130, "REFUSED", e.n); }, 2, false, 0, 239},
      {"30", k5400, {{54, "2"}}, "RecusarExecucaoMacroVorlak",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.RecusarExecucaoMacroVorlak(1, 2, "REFUSED", e.n); }, 2, false, 0, 239},
      {"30", k5400, {{54, "131"}}, "RecusarExecucaoMacroVorlak",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.RecusarExecucaoMacroVorlak(1, 131, "REFUSED", e.n); }, 2, false, 0, 238},
      {"30", k5400, {{54, "3"}}, "RecusarExecucaoMacroVorlak",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.RecusarExecucaoMacroVorlak(1, 3, "REFUSED", e.n); }, 2, false, 0, 238},
      {"30", k5400, {{54, "5"}}, "RecusarExecucaoMacroVorlak",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.RecusarExecucaoMacroVorlak(1, 5, "REFUSED", e.n); }, 2, false, 0, -1},
      {"30", kComum, {}, "GerarBinParametroSeletorValor",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinParametroSeletorValor(1, 3, 6, 130, e.n); }, 2, false, 0, -1},
      {"40,41,42,43,44,45,46,85,86,87,88,64,66", kComum, {}, "GerarBinConf",
       [t91](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinConf(1, c, t91, 4242, 100, "1.00", e.n); }, 2, false, 0, -1},
      {"40,41,42,43,44,45,46,85,86,87,88,64,66", kComum, {{101, nullptr}}, "GerarBinConf",  // N -1 counts as 0
       [t91](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinConf(1, c, t91, 0, 100, "1.00", e.n); }, 2, false, 0, -1},
      {"64", kBaixa, {}, "GerarBinConf",  // the form follows model and version
       [t91](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinConf(1, c, t91, 4242, 1480, "5.10", e.n); }, 2, false, 0, -1},
      {"47,63,82,83,84,89,100,105,112,113,114,115,116,123,232,238,239,241,247,248", kComum, {}, "GerarBinCurto",
       [](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinCurto(1, c, e.n); }, 2, false, 0, -1},
      {"48", kBaixa, {{170, "1"}}, "GerarDadosAlvos",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosAlvos(e.Comuns(S2), 1, kAlvos, 1, 0, 1, 0, e.tam_img, e.n); }, 0, false, 2, -1},
      {"48", kBaixa, {{217, "5"}}, "GerarDadosAlvos",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosAlvos(e.Comuns(S1), 1, kAlvos, 1, 5, 1, 0, e.tam_img, e.n); }, 0, false, 1, -1},
      {"48", kComum, {}, "GerarBinAlvos",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinAlvos(1, 4242, 1, kAlvos, 1, 0, 1, 0, e.n); }, 0, true, 0, -1},
      {"48", kComum, {{217, "x"}, {216, "-1"}}, "GerarBinAlvos",  // 217 not a number: 0
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinAlvos(1, 4242, 1, kAlvos, -1, 0, 1, 0, e.n); }, 0, true, 0, -1},
      {"49", kBaixa, {{170, "1"}}, "GerarDadosRotas",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosRotas(e.Comuns(S2), 2, kSegmentos, kPontos, e.tam_img, e.n); }, 0, false, 2, -1},
      {"49", kBaixa, {}, "GerarDadosRotas",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosRotas(e.Comuns(S1), 2, kSegmentos, kPontos, e.tam_img, e.n); }, 0, false, 1, -1},
      {"49", kComum, {}, "GerarBinRotas",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinRotas(1, 4242, 2, kSegmentos, kPontos, e.n); }, 0, true, 0, -1},
      {"50", kBaixa, {{170, "1"}}, "GerarDadosCercas",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosCercas(e.Comuns(S2), 3, kCercas, e.tam_img, e.n); }, 0, false, 2, -1},
      {"50", kBaixa, {}, "GerarDadosCercas",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosCercas(e.Comuns(S1), 3, kCercas, e.tam_img, e.n); }, 0, false, 1, -1},
      {"50", kComum, {}, "GerarBinCercas",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinCercas(1, 4242, 3, kCercas, e.n); }, 0, true, 0, -1},
      {"51,52,53,55", kComum, {}, "", [](CRasterCmd&, int, Esperado&) {}, 2, false, 0, -1},
      {"54", kComum, {}, "GerarBinOperacaoRemota",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinOperacaoRemota(1, 4242, e.n); }, 2, false, 0, -1},
      {"56,57", kComum, {{101, nullptr}}, "GerarBinConf",  // N as read
       [t91](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinConf(1, c, t91, -1, 100, "1.00", e.n); }, 2, false, 0, -1},
      {"68", kComum, {}, "GerarBinConf",
       [t91](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinConf(1, c, t91, 0, 100, "1.00", e.n); }, 2, false, 0, -1},
      {"70", kComum, {}, "GerarBinIdentidade",
       [t91](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinIdentidade(1, t91, e.n); }, 0, false, 0, -1},
      {"71", kBaixa, {{170, "1"}}, "GerarDadosTextos",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosTextos(e.Comuns(S2), "HELLO WORLD", e.tam_img, e.n); }, 0, false, 2, -1},
      {"71", k454, {}, "GerarDadosTextos",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosTextos(e.Comuns(S1), "HELLO WORLD", e.tam_img, e.n); }, 0, false, 1, -1},
      {"71", kComum, {}, "GerarBinTextoEmpacotado",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinTextoEmpacotado(1, 4242, "HELLO WORLD", e.n); }, 0, true, 0, -1},
      {"72,73,74,75,76,77,81,97,99,118,119,121,223", kComum, {}, "GerarBinConfEstendida",
       [t91](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinConfEstendida(1, c, t91, 0, e.n); }, 2, false, 0, -1},
      {"78", kComum, {}, "GerarBinChamadaLongaDistancia",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarBinChamadaLongaDistancia(1, 4242, 1, "00011021031", 1, "0005500123456789", 1, "00030", e.n);
       }, 0, true, 0, -1},
      {"79", kComum, {}, "GerarBinGrupo",
       [t91](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinGrupo(1, t91, e.n); }, 2, false, 0, -1},
      {"80", kComum, {}, "GerarBin80",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin80(1, 6, 130, e.n); }, 2, false, 0, -1},
      {"90,91", kComum, {}, "GerarBinConfEstendida",
       [t91](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinConfEstendida(1, 69, t91, 0, e.n); }, 2, false, 0, -1},
      {"92", kBaixa, {{170, "1"}}, "GerarDadosMacros",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosMacros(e.Comuns(S2), 1, 1, kMacros, e.tam_img, e.n); }, 0, false, 2, -1},
      {"92", k454, {}, "GerarDadosMacros",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarDadosMacros(e.Comuns(S1), 1, 1, kMacros, e.tam_img, e.n); }, 0, false, 1, -1},
      {"92", kConsole5, {}, "GerarBinMacros",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinMacros(1, 4242, 1, 1, kMacros, true, e.n); }, 0, true, 0, -1},
      {"92", kComum, {}, "GerarBinMacros",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinMacros(1, 4242, 1, 1, kMacros, false, e.n); }, 0, true, 0, -1},
      {"92", kComum, {{200, "0"}}, "GerarBinMacros",  // the list goes only with B = 1
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinMacros(1, 4242, 0, 1, "", false, e.n); }, 0, true, 0, -1},
      {"93", kComum, {{38, "A$AB"}}, "GerarBinConfDisplay",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinConfDisplay(1, 4242, 1, 2, 70000, "A$AB", e.n); }, 0, true, 0, -1},
      {"93", kComum, {{204, "3"}}, "GerarBinConfDisplay",  // the text goes only with B 1 or 2
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinConfDisplay(1, 4242, 3, 2, 70000, "", e.n); }, 0, true, 0, -1},
      {"94", kComum, {}, "GerarBin94",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin94(1, 12, 1, e.n); }, 2, false, 0, -1},
      {"95", kComum, {}, "GerarBinCurto",
       [](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinCurto(1, c, e.n); }, 2, false, 0, -1},
      {"96", kConsole5, {}, "GerarBin96Console5",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin96Console5(1, 9, 0, 4660, e.n); }, 2, false, 0, -1},
      {"96", kComum, {}, "GerarBin96",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin96(1, 4660, e.n); }, 2, false, 0, -1},
      {"98", kBaixa, {{101, nullptr}}, "GerarBinConf",
       [t91](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinConf(1, c, t91, -1, 1480, "5.10", e.n); }, 0, false, 0, -1},
      {"101", kComum, {}, "GerarBin101",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin101(1, 4, 300, e.n); }, 2, false, 0, -1},
      {"102", kComum, {{170, "1"}}, "GerarDadosGenericos",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarDadosGenericos(e.Comuns(S2), "00001 01 02 03 04 1 0 0000012345", 0, e.tam_img, e.n);
       }, 0, false, 2, -1},
      {"102", kComum, {}, "GerarDadosGenericos",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarDadosGenericos(e.Comuns(S1), "00001 01 02 03 04 1 0 0000012345", 0, e.tam_img, e.n);
       }, 0, false, 1, -1},
      {"103", kComum, {}, "GerarBin103",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin103(1, 99999, e.n); }, 2, false, 0, -1},
      {"106", kComum, {}, "GerarBinMensagemTexto",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarBinMensagemTexto(1, 123456, 9, 0, "HELLO", e.seg, e.tam_seg, e.n);
       }, 0, false, 0, -1},
      {"107", kComum, {{38, "A1B2C3"}}, "GerarBinMensagemDados",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarBinMensagemDados(1, 0, 9, "A1B2C3", e.seg, e.tam_seg, e.n);
       }, 0, false, 0, -1},
      {"117", kComum, {}, "GerarBinCurto",
       [](CRasterCmd& r, int c, Esperado& e) { e.p = r.GerarBinCurto(1, c, e.n); }, 0, false, 0, -1},
      {"120", kComum, {}, "GerarBin120",
       [t91](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin120(1, t91, e.n); }, 2, false, 0, -1},
      {"122", kComum, {{170, "1"}}, "GerarDadosGenericos",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarDadosGenericos(e.Comuns(S2), "00001 01 02 03 04 1 0 0000012345", 6, e.tam_img, e.n);
       }, 0, false, 2, -1},
      {"122", kComum, {}, "GerarDadosGenericos",
       [](CRasterCmd& r, int, Esperado& e) {
         e.p = r.GerarDadosGenericos(e.Comuns(S1), "00001 01 02 03 04 1 0 0000012345", 6, e.tam_img, e.n);
       }, 0, false, 1, -1},
      {"124,125", kComum, {}, "GerarBinConfEstendida",
       [t91](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinConfEstendida(1, 128, t91, 0, e.n); }, 2, false, 0, -1},
      {"227", kComum, {}, "GerarBin227",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin227(1, 8, e.n); }, 2, false, 0, -1},
      {"228", kComum, {}, "GerarBin228",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin228(1, 1, "10.1.2.3", 5000, e.n); }, 2, false, 0, -1},
      {"230", kComum, {}, "GerarBin230",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBin230(1, 3, e.n); }, 2, false, 0, -1},
      {"231", kComum, {}, "GerarBinConfElp",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinConfElp(1, 4242, "CONFIG ELP", e.n); }, 0, true, 0, -1},
      {"234,235,236", kComum, {{91, "1234_0A0B0C0D"}}, "GerarBinValorCodificado",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinValorCodificado(1, 1, "1234_0A0B0C0D", e.n); }, 2, false, 0, -1},
      {"245", kComum, {}, "GerarBinTextoFornecedor",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinTextoFornecedor(1, 245, "FIVE", e.n); }, 2, false, 0, -1},
      {"246", kComum, {}, "GerarBinTextoFornecedor",
       [](CRasterCmd& r, int, Esperado& e) { e.p = r.GerarBinTextoFornecedor(1, 246, "REFUSED", e.n); }, 2, false, 0, -1},
      {"200,0,1,39,69,128,255,256,1000", kComum, {}, "", [](CRasterCmd&, int, Esperado&) {}, 2, false, 0, -1},
  };
  for (const Case& c : cases) {
    for (int codigo : Codigos(c.codigos)) {
      std::string nome = std::to_string(codigo) + " model " + std::to_string(c.veiculo.modelo) + " console " +
                         std::to_string(c.veiculo.tipo_console) + " (" + c.gerador + ")";
      // A fresh Esperado for each code, so no buffer carries over from the previous code.
      Esperado e;
      // The expected message comes from a different instance than the one selection uses.
      c.gera(direto_, codigo, e);
      e.Fim();
      // Guards the table itself: a row naming a generator whose inputs give nothing would
      // otherwise pass by comparing two empty messages.
      if (c.gerador[0] != '\0') {
        EXPECT_FALSE(e.msg.empty()) << nome << ": the case's inputs give no message";
      }
      ComandoCodificado r = Codifica(codigo, c.veiculo, c.ajustes);
      EXPECT_STREQ(r.gerador, c.gerador) << nome;
      EXPECT_EQ(r.mensagem, e.msg) << nome;
      EXPECT_EQ(r.segunda, e.segunda) << nome;
      EXPECT_EQ(r.dados, e.dados) << nome;
      EXPECT_EQ(r.servidor, c.servidor) << nome;
      // Non-segmented rows must report 0 segments. Segmented ones must report the count for their
      // message size, and that count must be positive.
      EXPECT_EQ(r.segmentos, c.segmenta ? ContaSegmentos(e.msg.size()) : 0) << nome;
      if (c.segmenta) {
        EXPECT_GT(r.segmentos, 0) << nome;
      }
      // A -1 in the row means the code itself is reported.
      EXPECT_EQ(r.codigo_informado, c.informado == -1 ? codigo : c.informado) << nome;
      EXPECT_EQ(r.s, 0) << nome << ": cellular path";
      // tamanho counts both the first and the second message.
      EXPECT_EQ(r.tamanho, e.msg.size() + e.segunda.size()) << nome;

      // Selects the same code again on the satellite path. Only S and the generator name are
      // compared there, because that path can rewrite the first byte.
      ComandoCodificado sat = Codifica(codigo, c.veiculo, c.ajustes, kSatelite);
      EXPECT_EQ(sat.s, c.s_satelite) << nome << ": satellite path";
      EXPECT_STREQ(sat.gerador, c.gerador) << nome;
    }
  }
}

// Checks which download server, if any, a list or text command goes to for a given model, version
// and token 170.
TEST_F(Selecao, DownloadServerByModelVersionAndToken170) {
  struct Case {
    int codigo;
    DadosVeiculo veiculo;
    const char* t170;
    const char* gerador;
    int servidor;
  };
  // When the vehicle takes downloads for the code, token 170 "1" gives server 2, and "0", "2" or
  // no token give server 1; otherwise the segmented direct generator runs. 454 takes 71 and 92 but
  // not 48. 1480 with "6.00" or "4.99" falls outside, and 102 goes to a server even on model 100.
  const Case cases[] = {
      {48, {1480, "5.00", 0}, "1", "GerarDadosAlvos", 2},
      {48, {1480, "5.00", 0}, "0", "GerarDadosAlvos", 1},
      {48, {1480, "6.00", 0}, "1", "GerarBinAlvos", 0},
      {48, {1480, "4.99", 0}, "1", "GerarBinAlvos", 0},
      {48, {1450, "5.99.z", 0}, "1", "GerarDadosAlvos", 2},
      {49, {4454, "", 0}, nullptr, "GerarDadosRotas", 1},
      {50, {4464, "1.0", 0}, "1", "GerarDadosCercas", 2},
      {50, {4484, "", 0}, nullptr, "GerarDadosCercas", 1},
      {48, {454, "5.10", 0}, "1", "GerarBinAlvos", 0},  // 454 takes texts and macros only
      {71, {454, "", 0}, "1", "GerarDadosTextos", 2},
      {92, {454, "", 5}, nullptr, "GerarDadosMacros", 1},
      {92, {1460, "6.00", 5}, nullptr, "GerarBinMacros", 0},
      {102, {100, "", 0}, "2", "GerarDadosGenericos", 1},
  };
  for (const Case& c : cases) {
    Ajustes a;
    // A nullptr row leaves token 170 unset.
    if (c.t170) a.push_back({170, c.t170});
    ComandoCodificado r = Codifica(c.codigo, c.veiculo, a);
    std::string nome = std::to_string(c.codigo) + " " + std::to_string(c.veiculo.modelo) + " " + c.veiculo.versao;
    EXPECT_STREQ(r.gerador, c.gerador) << nome;
    EXPECT_EQ(r.servidor, c.servidor) << nome;
    // With a server, the message is the ten-byte notice whose third byte differs by server, the
    // list goes in dados, and nothing is segmented. Without one, dados stays empty and the message
    // is segmented.
    if (c.servidor != 0) {
      EXPECT_EQ(r.mensagem.size(), 10u) << nome;  // the message naming the server
      EXPECT_EQ(r.mensagem[2], c.servidor == 1 ? 0x53 : 0x99) << nome;
      EXPECT_FALSE(r.dados.empty()) << nome;
      EXPECT_EQ(r.segmentos, 0) << nome;
    } else {
      EXPECT_TRUE(r.dados.empty()) << nome;
      EXPECT_GT(r.segmentos, 0) << nome;
    }
  }
}

// S after a text command on the satellite path: 2 for some models and version texts and 0 for
// others. "4.51.a" gives 0 while "4.51.b" gives 2, and model 5400 runs the vendor text generator,
// which leaves S at 2.
TEST_F(Selecao, TextCommandsKeepSOnlyForTheModelsThatTakeIt) {
  struct Case {
    int codigo;
    DadosVeiculo veiculo;
    int s;
  };
  const Case cases[] = {
      {19, {1480, "4.10.", 0}, 2},  {19, {1480, "4.02.", 0}, 2}, {19, {1480, "4.01.", 0}, 0},
      {19, {1480, "4.50.", 0}, 0},  {19, {1480, "4.51.a", 0}, 0}, {19, {1480, "4.51.b", 0}, 2},
      {19, {1480, "4.60", 0}, 2},   {19, {1484, "1.0", 0}, 2},    {19, {4484, "", 5}, 2},
      {19, {1454, "4.10.", 0}, 0},  {19, {5400, "", 0}, 2},       // model 5400: vendor text, S untouched
      {106, {1480, "4.10.", 0}, 2}, {106, {100, "4.10.", 0}, 0},  {107, {1484, "", 0}, 2},
      {107, {1480, "4.50.", 0}, 0},
  };
  for (const Case& c : cases) {
    // Token 38 is set to "A1B2" for every row, and the communication word kSatelite puts each row
    // on the satellite path.
    ComandoCodificado r = Codifica(c.codigo, c.veiculo, {{38, "A1B2"}}, kSatelite);
    EXPECT_EQ(r.s, c.s) << c.codigo << " " << c.veiculo.modelo << " " << c.veiculo.versao;
  }
}

// The communication word 0x1FFF has bits 10 to 12 set. The means word either keeps them (0x1FFF)
// or drops them (0x1FFF & ~0x1C00 = 0x03FF).
TEST_F(Selecao, MeansWordLosesBits10To12ForLongTextsAndSegments) {
  const std::string t70(70, 'A'), t71(71, 'A');
  // For 19, 70 characters keep the bits and 71 drop them; for 107, 70 keep them and 72 drop them.
  const std::string h70(70, 'A'), h72(72, 'A');
  struct Case {
    int codigo;
    DadosVeiculo veiculo;
    std::string texto;
    uint16_t meio;
  };
  // Model 5400 and code 106 keep the bits even at 71 characters, while console 5 drops them like
  // the common vehicle. Code 48 drops them when segmented and keeps them when sent to a download
  // server.
  const Case cases[] = {
      {19, kComum, t70, 0x1FFF},    {19, kComum, t71, 0x03FF},  {19, kConsole5, t71, 0x03FF},
      {19, k5400, t71, 0x1FFF},     {106, kComum, t71, 0x1FFF}, {107, kComum, h70, 0x1FFF},
      {107, kComum, h72, 0x03FF},   {48, kComum, "", 0x03FF},   // segmented
      {48, kBaixa, "", 0x1FFF},     // download server: not segmented
  };
  for (const Case& c : cases) {
    // 0x1FFF also has bits 9 to 12 set, so every row here takes the satellite path.
    ComandoCodificado r = Codifica(c.codigo, c.veiculo, {{38, c.texto.c_str()}}, 0x1FFF);
    EXPECT_EQ(r.meio, c.meio) << c.codigo << " model " << c.veiculo.modelo << " text " << c.texto.size();
  }
}

// Checks the gprs flag and the means number m, which depend on model, communication word, tokens
// 209, 220, 221 and 228, and PermiteDesativaGPRS.
TEST_F(Selecao, DeliveryMeans) {
  struct Case {
    const char* nome;
    int codigo;
    int32_t modelo;
    int32_t comunic;
    Ajustes ajustes;
    int permite;
    int gprs;
    int m;
  };
  // Any of bits 9 to 12 selects satellite, giving gprs 1 and m 3. Token 209 "1" turns gprs off and
  // m to 2 unless permite is 1, except for code 116 (0x74). Token 221 adds 128 (3 to 131, 0 to
  // 128), and 228 gives m 1 even with 221. Models 300, 1454, 4454, 4464 and 4484 give 6, and 1464
  // on satellite gives 7.
  const Case cases[] = {
      {"cellular", 17, 100, 0x01FF, {}, 0, 0, 0},
      {"satellite: GPRS flag and S", 17, 100, 1 << 9, {}, 0, 1, 3},
      {"satellite, any of bits 9-12", 17, 100, 1 << 12, {}, 0, 1, 3},
      {"bit 13 is not the satellite path", 17, 100, 1 << 13, {}, 0, 0, 0},
      {"token 209 = 1 switches GPRS off", 17, 100, kSatelite, {{209, "1"}}, 0, 0, 2},
      {"PermiteDesativaGPRS ignores 209", 17, 100, kSatelite, {{209, "1"}}, 1, 1, 3},
      {"... except for code 0x74", 116, 100, kSatelite, {{209, "1"}}, 1, 0, 2},
      {"S cleared by the row", 117, 100, kSatelite, {}, 0, 1, 1},
      {"token 220", 17, 100, 0, {{220, "1"}}, 0, 0, 4},
      {"tokens 220 and 209", 17, 100, 0, {{220, "1"}, {209, "1"}}, 0, 0, 5},
      {"model 300", 17, 300, kSatelite, {}, 0, 1, 6},
      {"model 1454", 17, 1454, 0, {{220, "1"}}, 0, 0, 6},
      {"model 4454", 17, 4454, 0, {}, 0, 0, 6},
      {"model 1464 satellite", 17, 1464, kSatelite, {}, 0, 1, 7},
      {"model 1484 satellite, 209", 17, 1484, kSatelite, {{209, "1"}}, 0, 0, 2},
      {"model 4464 cellular", 17, 4464, 0, {{209, "1"}}, 0, 0, 6},
      {"model 4484, S cleared", 117, 4484, kSatelite, {}, 0, 1, 6},
      {"token 221 adds 128", 17, 100, kSatelite, {{221, "1"}}, 0, 1, 131},
      {"token 221 cellular", 17, 100, 0, {{221, "1"}}, 0, 0, 128},
      {"token 228 wins", 17, 1464, kSatelite, {{221, "1"}, {228, "1"}}, 0, 1, 1},
  };
  for (const Case& c : cases) {
    // Every row uses an empty version text, console type 0 and central type 2.
    ComandoCodificado r = Codifica(c.codigo, {c.modelo, "", 0}, c.ajustes, c.comunic, 2, c.permite);
    EXPECT_EQ(r.gprs, c.gprs) << c.nome;
    EXPECT_EQ(r.m, c.m) << c.nome;
  }
}

// Checks the first byte and v after the satellite path. The first byte loses bit 7 and gets X in
// bit 0, where X is 1 for central type 2 and 0 for type 1. v is pinned for each row and is 255 in
// the cellular rows.
TEST_F(Selecao, SatellitePathRewritesTheFirstByteAndV) {
  struct Case {
    const char* nome;
    int codigo;
    int32_t comunic;
    int tcentral;
    uint8_t primeiro;
    uint8_t v;
  };
  // Traced: for 95, 0xF6 & 0x7E = 0x76, and | 1 gives 0x77. For 47 on central type 1, 0xB8 & 0x7E
  // = 0x38 with X = 0. For 117, whose row clears S, 0x9A only loses bit 7.
  const Case cases[] = {
      {"17 cellular", 17, 0, 2, 0x80, 255},
      {"17, central type 2: X = 1", 17, kSatelite, 2, 0x01, 1},
      {"17, central type 1: X = 0", 17, kSatelite, 1, 0x00, 0},
      {"95", 95, kSatelite, 2, 0x77, 2},  // 0xF6: bit 7 off, bit 0 = X
      {"95 cellular", 95, 0, 2, 0xF6, 255},
      {"117: S = 0 leaves bit 0", 117, kSatelite, 2, 0x1A, 255},
      {"47", 47, kSatelite, 1, 0x38, 255},
  };
  for (const Case& c : cases) {
    ComandoCodificado r = Codifica(c.codigo, kComum, {}, c.comunic, c.tcentral);
    ASSERT_FALSE(r.mensagem.empty()) << c.nome;
    EXPECT_EQ(r.mensagem[0], c.primeiro) << c.nome;
    EXPECT_EQ(r.v, c.v) << c.nome;
  }
  // The extended configuration receives S: code 81 takes its satellite form.
  ComandoCodificado sat = Codifica(81, kComum, {}, kSatelite);
  size_t n = 0;
  // The expected message is generated with S = 2, the value the satellite path sets, and then
  // given the same first-byte rewrite with X = 1.
  const uint8_t* p = direto_.GerarBinConfEstendida(1, 81, kTexto91, 2, n);
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> esperado(p, p + n);
  esperado[0] = static_cast<uint8_t>((esperado[0] & 0x7E) | 1);
  EXPECT_EQ(sat.mensagem, esperado);
}

// Each segment carries the two header bytes plus up to 198 message bytes. So 450 - 2 = 448 bytes
// split as 198 + 198 + 52, giving segments of 200, 200 and 54 bytes.
TEST(Segmentacao, WorkedExampleOf450Bytes) {
  std::vector<uint8_t> msg(450);
  // Varying filler, so a payload copied from the wrong offset would not compare equal.
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7 + 3);
  msg[0] = 0xBD;  // extension bit set
  msg[1] = 0x80;  // block byte
  EXPECT_EQ(ContaSegmentos(450), 3);
  std::vector<std::vector<uint8_t>> segs = Segmenta(msg, 3);
  ASSERT_EQ(segs.size(), 3u);
  ASSERT_EQ(segs[0].size(), 200u);
  ASSERT_EQ(segs[1].size(), 200u);
  ASSERT_EQ(segs[2].size(), 54u);
  EXPECT_EQ(segs[0][0], 0xBD);  // first: bit 0 set, bit 7 of byte 1 clear
  EXPECT_EQ(segs[0][1], 0x00);
  EXPECT_EQ(segs[1][0], 0xBC);  // middle: both clear
  EXPECT_EQ(segs[1][1], 0x00);
  EXPECT_EQ(segs[2][0], 0xBC);  // last: bit 7 of byte 1 set
  EXPECT_EQ(segs[2][1], 0x80);
  // Payloads start at message offsets 2, 200 and 398, that is 2 + 198k.
  EXPECT_TRUE(std::equal(segs[0].begin() + 2, segs[0].end(), msg.begin() + 2));
  EXPECT_TRUE(std::equal(segs[1].begin() + 2, segs[1].end(), msg.begin() + 200));
  EXPECT_TRUE(std::equal(segs[2].begin() + 2, segs[2].end(), msg.begin() + 398));

  // One segment keeps the header bytes as the generator wrote them.
  std::vector<uint8_t> curto(150, 0x11);
  curto[0] = 0xBD;
  curto[1] = 0x80;
  // With one segment, the output is the whole message unchanged.
  segs = Segmenta(curto, ContaSegmentos(curto.size()));
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0], curto);

  struct Conta {
    size_t tam;
    int t;
  };
  // Up to 2 bytes there is no payload and so no segment; beyond that the count is ceil((n - 2) /
  // 198): 3 gives 1, 200 gives 1, 201 gives 2, 398 gives 2 and 399 gives 3.
  for (Conta c : {Conta{0, 0}, Conta{2, 0}, Conta{3, 1}, Conta{200, 1}, Conta{201, 2}, Conta{398, 2}, Conta{399, 3}}) {
    EXPECT_EQ(ContaSegmentos(c.tam), c.t) << c.tam;
  }
}

// Checks PlanoEnvio in four cases: one entry per segment numbered from idCC, a second-message
// entry, a single download notice, and an empty message for a code without a row.
TEST_F(Selecao, MessagesTheWriterQueues) {
  // A route long enough for three segments: numbers idCC, idCC + 1, idCC + 2.
  std::string pontos;
  // Enough points that the route message needs at least three segments, which the assertions below
  // require.
  for (int i = 0; i < 200; ++i) pontos += "000102345302S04630152W|";
  ComandoCodificado r = Codifica(49, kComum, {{108, pontos.c_str()}}, kSatelite);
  ASSERT_EQ(r.segmentos, ContaSegmentos(r.mensagem.size()));
  ASSERT_GE(r.segmentos, 3);
  std::vector<EnvioControlador> envios = PlanoEnvio(r);
  ASSERT_EQ(envios.size(), static_cast<size_t>(r.segmentos));
  size_t total = 0;
  for (size_t i = 0; i < envios.size(); ++i) {
    EXPECT_EQ(envios[i].id_msg_cc, 5000 + static_cast<int32_t>(i));
    EXPECT_TRUE(envios[i].segmento);
    // Each segment repeats the two header bytes, so summing the payloads and adding 2 once must
    // give back the whole message.
    total += envios[i].mensagem.size() - 2;
  }
  EXPECT_EQ(total + 2, r.mensagem.size());
  // Segmentation drops bits 10 to 12 from the communication word: 1105 & ~0x1C00 = 81.
  EXPECT_EQ(r.meio, 1105 & ~0x1C00);

  // A text message over 256 bytes: the second message follows with idCC + 1.
  std::string longo(300, 'A');
  // A 300-character text gives a first and a second message, and tamanho is their combined length.
  r = Codifica(106, kComum, {{38, longo.c_str()}});
  envios = PlanoEnvio(r);
  ASSERT_EQ(envios.size(), 2u);
  EXPECT_EQ(envios[0].id_msg_cc, 5000);
  EXPECT_EQ(envios[0].mensagem, r.mensagem);
  EXPECT_EQ(envios[1].id_msg_cc, 5001);
  EXPECT_EQ(envios[1].mensagem, r.segunda);
  EXPECT_FALSE(envios[1].segmento);
  EXPECT_EQ(r.tamanho, 266u + 54u);

  // A download-server command queues its message only.
  r = Codifica(48, kBaixa);
  envios = PlanoEnvio(r);
  ASSERT_EQ(envios.size(), 1u);
  EXPECT_EQ(envios[0].mensagem, r.mensagem);

  // A code without a row still goes out, with an empty message.
  r = Codifica(200, kComum);
  envios = PlanoEnvio(r);
  ASSERT_EQ(envios.size(), 1u);
  EXPECT_TRUE(envios[0].mensagem.empty());
  EXPECT_EQ(envios[0].id_msg_cc, 5000);
  EXPECT_EQ(r.codigo_informado, 200);
  EXPECT_EQ(r.veiculo, 0x4D2);
  EXPECT_EQ(r.operacao, 4242);
}
