/*
 * Generates synthetic controller messages and writes them as rows into the gateway's tEvt01/tEvt02
 * tables, or prints them instead. The command-line options are parsed into OpcoesSimulador, a
 * seeded GeradorControlador builds each message kind, and Simula paces the rows through an
 * ISaidaLinhas sink, either the database or text on a stream. Every random value comes from one
 * splitmix64 state, and the generator's wall-clock reads go through the shared clock, which --now
 * replaces. With --now and the same seed, a run therefore repeats row for row. Reordering or
 * adding any draw changes every row after it. Before writing, RunControllerSim seeds tNroSeq and
 * loads the fleet's registered transceivers.
 */
#include "tools/controller_sim.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_set>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "gateway/events/le_evt_controlador.h"

namespace controlador {

namespace {

// Pairs each category with its command-line name. NomeCategoria and LeMistura both use this table,
// so a category missing from it prints as "?" and cannot be chosen with --mix.
struct NomeDeCategoria {
  Categoria categoria;
  const char* nome;
};
constexpr NomeDeCategoria kCategorias[] = {
    {Categoria::SegundaGeracao, "gen2"}, {Categoria::PrimeiraGeracao, "gen1"},
    {Categoria::Hibrido, "hybrid"},      {Categoria::Alerta, "alert"},
    {Categoria::Estado, "state"},        {Categoria::Resumo, "summary"},
    {Categoria::BaseInvalida, "invalid-base"}, {Categoria::Recusado, "refused"},
};

// Second-generation event codes the gateway posts (the photo, 0x35, it refuses).
const std::vector<uint8_t> kCodigos2 = {0x00, 0x10, 0x11, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E,
                                        0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x36, 0x37, 0x38, 0x39, 0x40};
// Versions the readers accept over the terrestrial media; version 5 arrives only as
// hybrid reports, and 0 and 2 are refused.
const std::vector<int> kVersoesAceitas = {1, 3, 4};
// First-generation event codes with a layout, the position codes among them.
const std::vector<uint8_t> kCodigos1 = {0x01, 0x05, 0x12, 0x16, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B,
                                        0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33};

// Texts in the units' six-bit alphabet.
const std::vector<std::string> kFrases = {
    "CHEGUEI NO CLIENTE",  "SAIDA DA BASE 12",  "PNEU FURADO KM 230", "AGUARDANDO DESCARGA",
    "ENTREGA OK NF 4471",  "PARADA PARA ALMOCO", "TRANSITO LENTO",     "DESVIO PELA BR 116",
};
// Texts typed on a terminal, as the units pass them on.
const std::vector<std::string> kTextosLivres = {
    "Carga conferida, seguindo viagem", "Motorista D'Avila: atraso de 30 min", "Posto 24h #3 abastecido",
    "Cliente ausente\rretorno amanha", "Lacre 88213 ok",
};
// Macro forms: lines end with carriage returns; 0xB4 and 0xB5 compress runs of "_".
const std::vector<std::string> kMacros = {
    "ENTREGA\rNF:4471\rRECEBEDOR:\xB5" "12",
    "COLETA\rVOLUMES:18\rOBS:\xB4" "8",
    "OCORRENCIA\rTIPO:AVARIA\rDESCR:^pallet solto",
};

constexpr int32_t kLatBase = -846000;    // about 23.5 S, tenths of an arc-second
constexpr int32_t kLonBase = -1677600;   // about 46.6 W
constexpr int32_t kLatHibrido = -169200; // the same point in half arc-seconds
constexpr int32_t kLonHibrido = -335520;
// Unit model numbers, chosen uniformly for each tele-event record.
constexpr int32_t kModelos[] = {101, 210, 454, 520};

// Formats up to three long arguments into a 64-byte buffer, so longer output is cut to 63
// characters. Unused trailing arguments are ignored by the format, which lets callers pass fewer
// than three values.
std::string Formata(const char* format, long a, long b = 0, long c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

// Trims only spaces and tabs at both ends. Other whitespace is kept and makes Numero fail.
std::string_view Aparado(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Parses the whole trimmed text as a T. Trailing characters or an empty text fail, and so does a
// leading '+', which from_chars does not accept. For example, " 42\t" gives 42, while "42x" and ""
// are rejected.
template <class T>
bool Numero(std::string_view s, T* v) {
  s = Aparado(s);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// The empty check is needed because strtod on "" stops at the terminator, so *fim == '\0' alone
// would accept it as 0. Clearing errno lets an out-of-range value (ERANGE) be rejected.
bool Decimal(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* fim = nullptr;
  errno = 0;
  *v = std::strtod(s.c_str(), &fim);
  return errno == 0 && *fim == '\0';
}

// Seconds since Sunday 00:00 UTC of `t`'s week.
uint32_t SegundosDaSemana(time_t t) {
  // For example, Monday (weekday 1) at 02:00:05 gives 86400 + 7200 + 5 = 93605.
  const CalendarTime c = ToUtc(t);
  return static_cast<uint32_t>(c.weekday * 86400 + c.hour * 3600 + c.minute * 60 + c.second);
}

// Only these codes get a segment flag from the caller; SegundaGeracao may split them into two
// rows.
bool Segmentado(uint8_t codigo) { return codigo == 0x38 || codigo == 0x39 || codigo == 0x40; }

}  // namespace

// Linear lookup in kCategorias. Unknown values print "?".
const char* NomeCategoria(Categoria c) {
  for (const NomeDeCategoria& n : kCategorias) {
    if (n.categoria == c) return n.nome;
  }
  return "?";
}

// The weights sum to 13, so second-generation rows come out about 6 times in 13 and each of alert,
// state and summary about once in 13.
std::vector<PesoCategoria> MisturaPadrao() {
  return {{Categoria::SegundaGeracao, 6}, {Categoria::PrimeiraGeracao, 2}, {Categoria::Hibrido, 2},
          {Categoria::Alerta, 1},         {Categoria::Estado, 1},          {Categoria::Resumo, 1}};
}

const char* const kUsoSimulador =
    "usage: controller-sim [options]\n"
    "  --dir DIR        data directory of the embedded databases (default: [BancoDados] of\n"
    "                   BMorvanta.ini in the current directory, as the gateway finds them)\n"
    "  --count N        rows to write (default 100)\n"
    "  --rate R         rows per second (default 0: as fast as possible)\n"
    "  --seed S         seed of the messages (default 1)\n"
    "  --vehicles LIST  fleet: numbers and ranges, e.g. 1001,1005-1010 (default 1001-1010)\n"
    "  --mix KINDS      kinds with optional weights, e.g. gen2:6,gen1:2,hybrid:2 (default\n"
    "                   gen2:6,gen1:2,hybrid:2,alert:1,state:1,summary:1); kinds: gen2, gen1,\n"
    "                   hybrid, alert, state, summary, invalid-base, refused\n"
    "  --table 1|2      write into tEvt01 or tEvt02 whatever the time\n"
    "  --now EPOCH      start the clock at EPOCH (seconds since 1970) and move it by the pace\n"
    "                   instead of waiting: the same run gives the same rows\n"
    "  --dry-run        print the rows (table, label, row text) instead of writing them\n";

// Parses comma-separated numbers and a-b ranges into a fleet without duplicates, keeping the order
// in which numbers first appear. For example, "1005-1007,1006" gives 1005, 1006, 1007. A trailing
// comma is accepted, but an empty item in the middle fails because Numero rejects empty text.
bool LeVeiculos(std::string_view texto, std::vector<int32_t>* veiculos, std::string* erro) {
  constexpr size_t kMaximo = 1000000;
  veiculos->clear();
  std::unordered_set<int32_t> vistos;
  while (!texto.empty()) {
    const size_t virgula = texto.find(',');
    const std::string_view item = texto.substr(0, virgula);
    texto = virgula == std::string_view::npos ? std::string_view() : texto.substr(virgula + 1);
    const size_t traco = item.find('-');
    int32_t de = 0, ate = 0;
    const bool ok = traco == std::string_view::npos
                        ? Numero(item, &de) && (ate = de, true)
                        : Numero(item.substr(0, traco), &de) && Numero(item.substr(traco + 1), &ate);
    // Zero, negative numbers and reversed ranges such as 10-5 are rejected.
    if (!ok || de <= 0 || ate < de) {
      *erro = "bad vehicle list item '" + std::string(item) + "' (positive numbers and ranges a-b)";
      return false;
    }
    // The check runs before expanding, so a huge range fails without being filled in. It counts
    // range lengths, not distinct numbers, so duplicates still count toward the limit.
    if (static_cast<int64_t>(ate) - de + veiculos->size() >= kMaximo) {
      *erro = "the fleet is limited to 1000000 vehicles";
      return false;
    }
    for (int64_t v = de; v <= ate; ++v) {
      if (vistos.insert(static_cast<int32_t>(v)).second) veiculos->push_back(static_cast<int32_t>(v));
    }
  }
  if (veiculos->empty()) {
    *erro = "the vehicle list is empty";
    return false;
  }
  return true;
}

// Parses "kind[:weight]" items. A missing weight means 1, and a weight of 0 is accepted but the
// kind is left out. A kind given twice produces two entries whose weights add up in Proxima. An
// empty item fails as an unknown kind, whose name is the empty text.
bool LeMistura(std::string_view texto, std::vector<PesoCategoria>* mistura, std::string* erro) {
  mistura->clear();
  while (!texto.empty()) {
    const size_t virgula = texto.find(',');
    const std::string_view item = texto.substr(0, virgula);
    texto = virgula == std::string_view::npos ? std::string_view() : texto.substr(virgula + 1);
    const size_t dois_pontos = item.find(':');
    const std::string_view nome = Aparado(item.substr(0, dois_pontos));
    int peso = 1;
    if (dois_pontos != std::string_view::npos && (!Numero(item.substr(dois_pontos + 1), &peso) || peso < 0 ||
                                                  peso > 1000)) {
      *erro = "bad weight in '" + std::string(item) + "' (0 to 1000)";
      return false;
    }
    const auto it = std::find_if(std::begin(kCategorias), std::end(kCategorias),
                                 [&](const NomeDeCategoria& n) { return nome == n.nome; });
    if (it == std::end(kCategorias)) {
      *erro = "unknown kind '" + std::string(nome) +
              "' (gen2, gen1, hybrid, alert, state, summary, invalid-base, refused)";
      return false;
    }
    if (peso > 0) mistura->push_back({it->categoria, peso});
  }
  if (mistura->empty()) {
    *erro = "the mix has no kind with a weight above 0";
    return false;
  }
  return true;
}

// Options are read in order, so a repeated option keeps its last value. Help returns false with an
// empty error, which the caller tells apart from a real error by the empty text.
bool LeOpcoesSimulador(const std::vector<std::string>& args, OpcoesSimulador* o, std::string* erro) {
  *o = OpcoesSimulador{};
  // The fleet text is kept and parsed only after the loop, so a bad --vehicles is reported after
  // every other option has been checked.
  std::string veiculos = "1001-1010";
  o->mistura = MisturaPadrao();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      erro->clear();
      return false;
    }
    if (a == "--dry-run") {
      o->simulado = true;
      continue;
    }
    static const std::vector<std::string> kComValor = {"--dir",   "--count", "--rate", "--seed",
                                                       "--vehicles", "--mix", "--table", "--now"};
    if (std::find(kComValor.begin(), kComValor.end(), a) == kComValor.end()) {
      *erro = (a.starts_with("-") ? "unknown option '" : "unexpected argument '") + a + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      *erro = a + " needs a value";
      return false;
    }
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--dir") {
      o->dir = v;
      // An empty --dir is refused, so tem_dir means a data directory was really given.
      o->tem_dir = !v.empty();
      ok = o->tem_dir;
    } else if (a == "--count") {
      ok = Numero(v, &o->quantidade) && o->quantidade >= 0;
    } else if (a == "--rate") {
      ok = Decimal(v, &o->ritmo) && o->ritmo >= 0 && o->ritmo <= 1e6;
    } else if (a == "--seed") {
      ok = Numero(v, &o->semente);
    } else if (a == "--vehicles") {
      veiculos = v;
    } else if (a == "--mix") {
      // LeMistura writes its own message, so this returns without the generic "bad value" text.
      if (!LeMistura(v, &o->mistura, erro)) return false;
    } else if (a == "--table") {
      ok = Numero(v, &o->tabela) && (o->tabela == 1 || o->tabela == 2);
    } else {  // --now
      ok = Numero(v, &o->agora) && o->agora >= 0;
      // The flag is set even when parsing fails, but the function then returns false, so the
      // caller never sees it.
      o->tem_agora = true;
    }
    if (!ok) {
      *erro = "bad value '" + v + "' for " + a;
      return false;
    }
  }
  return LeVeiculos(veiculos, &o->veiculos, erro);
}

// The fallback transceiver when the database has none for the vehicle. For example, vehicle 1001
// gives "700000001001".
std::string TransceiverDerivado(int32_t veiculo) { return std::to_string(700000000000LL + veiculo); }

// ---- Generator -------------------------------------------------------------------------

GeradorControlador::GeradorControlador(uint64_t semente, std::vector<int32_t> veiculos,
                                       std::vector<PesoCategoria> mistura)
    : estado_(semente), veiculos_(std::move(veiculos)), mistura_(std::move(mistura)) {
  // An empty fleet or mix would leave Escolhe or Proxima nothing to choose from, so defaults
  // replace them. peso_total_ is the range that Proxima draws from.
  if (veiculos_.empty()) veiculos_.push_back(1001);
  if (mistura_.empty()) mistura_ = MisturaPadrao();
  for (const PesoCategoria& p : mistura_) peso_total_ += p.peso;
}

GeradorControlador::~GeradorControlador() = default;

void GeradorControlador::DefineTransceiver(int32_t veiculo, std::string transceiver) {
  // A later call for the same vehicle replaces the earlier transceiver.
  transceivers_[veiculo] = std::move(transceiver);
}

std::string GeradorControlador::Transceiver(int32_t veiculo) const {
  const auto it = transceivers_.find(veiculo);
  return it == transceivers_.end() ? TransceiverDerivado(veiculo) : it->second;
}

uint64_t GeradorControlador::Sorteia() {
  // splitmix64: the same numbers on every platform and standard library.
  uint64_t z = (estado_ += 0x9E3779B97F4A7C15ull);
  // Every call advances the state by a fixed step, so one seed always produces the same sequence.
  // The result depends only on that state.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Returns a value in [0, n) by modulo. Ate(0) returns 0 without drawing, so the random stream does
// not move.
uint32_t GeradorControlador::Ate(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Sorteia() % n); }

// Inclusive on both ends. For example, Entre(1, 15) draws Ate(15), which is 0..14, and returns
// 1..15.
int32_t GeradorControlador::Entre(int32_t lo, int32_t hi) {
  return lo + static_cast<int32_t>(Ate(static_cast<uint32_t>(hi - lo) + 1));
}

std::string GeradorControlador::Frase() { return Escolhe(kFrases); }

// Each byte is the low byte of its own draw, so n bytes use n draws.
Bytes GeradorControlador::Aleatorios(size_t n) {
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(Sorteia());
  return b;
}

// Builds the tele-event envelope. numero_ gives every record, segment parts included, a new
// message number. Medium 0 stores a recent time (up to 59 s back), and medium 2 stores an address
// and a port. Any other medium leaves both at their defaults.
TeleEvento GeradorControlador::Registro(int32_t veiculo, uint8_t meio) {
  TeleEvento e;
  e.mensagem = ++numero_;
  e.veiculo = veiculo;
  e.meio = meio;
  // Ate returns values 0..59, subtracted from the current clock.
  if (meio == 0) e.endereco_ou_hora = static_cast<uint32_t>(NowSeconds() - Ate(60));
  // The unit's IPv4 address, first octet in the lowest byte.
  if (meio == 2) e.endereco_ou_hora = 10u | (static_cast<uint32_t>(Sorteia()) & 0xFFFFFF00u);
  e.operadora = static_cast<uint16_t>(Entre(1, 15));
  if (meio == 2) e.extra = static_cast<uint16_t>(Entre(1024, 65535));
  e.modelo = static_cast<uint16_t>(kModelos[Ate(std::size(kModelos))]);
  return e;
}

// Builds the fixed part with a time up to 599 s in the past, a speed of 0..120, and a position
// within ±90000 units of the base point on each axis.
ParteFixa2 GeradorControlador::Fixa(int versao, uint8_t codigo) {
  ParteFixa2 f;
  f.versao = versao;
  f.nibble = static_cast<int>(Ate(15));
  f.codigo = codigo;
  f.hora = static_cast<int32_t>(NowSeconds() - Ate(600));
  f.b6 = static_cast<uint8_t>(Sorteia());
  f.veloc = static_cast<uint8_t>(Ate(121));
  f.lat = kLatBase + Entre(-90000, 90000);
  f.lon = kLonBase + Entre(-90000, 90000);
  f.v118 = Entre(0, 9999999);
  f.s = static_cast<uint32_t>(Sorteia());
  f.t = static_cast<uint32_t>(Sorteia());
  return f;
}

// Builds the variable part that follows the fixed part for each code. Codes not listed here have
// no payload. Only codes 0x38, 0x39 and 0x40 use flag, and only 0x34 and 0x36 use the time or the
// fixed-part size.
Bytes GeradorControlador::PayloadDe(uint8_t codigo, size_t tamanho_fixa, int32_t hora, uint8_t flag) {
  switch (codigo) {
    case 0x26: {
      static const std::vector<uint8_t> kTipos = {1, 2, 3, 5, 10, 138};
      return Payload26(Escolhe(kTipos), static_cast<uint16_t>(Sorteia()), static_cast<int32_t>(Sorteia()));
    }
    case 0x27:
      return Payload27(static_cast<uint8_t>(Sorteia()), static_cast<uint16_t>(Sorteia()),
                       static_cast<uint8_t>(Sorteia()), static_cast<uint32_t>(Sorteia()));
    case 0x28: return Payload28(static_cast<uint8_t>(Sorteia()), Aleatorios(Ate(13)));
    case 0x2A:
    case 0x2C: return PayloadByte(static_cast<uint8_t>(Sorteia()));
    case 0x2B: return PayloadTextoEmpacotado(Frase());
    case 0x2D: return PayloadOperacaoRemota(static_cast<uint8_t>(Sorteia()), Entre(1, 99999));
    case 0x2E: return PayloadMensagemFormatada(static_cast<uint32_t>(Sorteia()), Frase());
    case 0x2F: return Payload2F(static_cast<uint16_t>(Sorteia()), Escolhe(kTextosLivres));
    case 0x32: return Payload32(static_cast<int32_t>(Sorteia()));
    case 0x34: {
      std::array<uint16_t, 13> valores;
      for (uint16_t& v : valores) v = static_cast<uint16_t>(Sorteia());
      return Payload34(hora, valores);
    }
    case 0x36: {
      // Readings long enough for the length byte to be a printable character.
      std::string t = Formata("TEMP1=%ld;TEMP2=%ld;RPM=%ld", Entre(-25, 8), Entre(-25, 8), Entre(600, 2400)) +
                      Formata(";ODO=%ld;PORTA=%ld", Entre(0, 999999), Ate(2));
      // Pads with '0' to at least 29 characters, so the shortest readings still reach the length
      // the comment above needs.
      if (t.size() < 29) t.append(29 - t.size(), '0');
      // The first argument is one of the characters '1' to '4'.
      return PayloadTelemetria(static_cast<uint8_t>('1' + Ate(4)), t, tamanho_fixa);
    }
    case 0x37:
      return PayloadPersonalizado(static_cast<uint8_t>(Sorteia()), static_cast<uint8_t>(Sorteia()),
                                  Aleatorios(Ate(11)));
    case 0x38: return PayloadMacro(flag, static_cast<uint32_t>(Sorteia()), Escolhe(kMacros));
    case 0x39: return PayloadSegmentado(flag, Escolhe(kTextosLivres));
    case 0x40: {
      // Between 1 and 64 arbitrary bytes, passed on as a text view, so zero bytes and 0x10 bytes
      // can appear.
      const Bytes dados = Aleatorios(static_cast<size_t>(Entre(1, 64)));
      return PayloadSegmentado(flag, std::string_view(reinterpret_cast<const char*>(dados.data()), dados.size()));
    }
    default: return {};  // the fixed part only
  }
}

MensagemSimulada GeradorControlador::SegundaGeracao(long restantes) {
  const int32_t veiculo = Escolhe(veiculos_);
  const int versao = Escolhe(kVersoesAceitas);
  const uint8_t codigo = Escolhe(kCodigos2);
  const uint8_t meio = static_cast<uint8_t>(Ate(3));
  // A split needs at least two rows left, so both parts fit in --count. Only one segmented message
  // in three is split. Because of short-circuiting, Ate(3) is drawn only for segmented codes when
  // two rows remain, which affects the draws that follow.
  const bool em_duas_partes = Segmentado(codigo) && restantes >= 2 && Ate(3) == 0;

  // Each call draws a new fixed part and payload, so the two parts share vehicle, version, code
  // and medium but differ in time, position and contents.
  auto monta = [&](uint8_t flag) {
    const ParteFixa2 f = Fixa(versao, codigo);
    Bytes bin = f.Monta();
    const Bytes p = PayloadDe(codigo, bin.size(), f.hora, flag);
    bin.insert(bin.end(), p.begin(), p.end());
    MensagemSimulada m;
    m.categoria = Categoria::SegundaGeracao;
    m.veiculo = veiculo;
    m.mensagem = MontaTeleEvento(Registro(veiculo, meio), bin);
    m.rotulo = Formata("gen2 v%ld 0x%02lX m%ld", versao, codigo, meio);
    return m;
  };
  // Flag 0 marks a whole message; flags 1 and 2 mark the first and second part.
  if (!em_duas_partes) return monta(0);
  MensagemSimulada primeira = monta(1);
  primeira.rotulo += " part1";
  primeira.primeira_parte = true;
  MensagemSimulada segunda = monta(2);
  segunda.rotulo += " part2";
  // The second part is queued, and the next Proxima returns it before drawing anything new, so the
  // two parts are always adjacent rows.
  pendentes_.push_back(std::move(segunda));
  return primeira;
}

// Builds a first-generation event with small position offsets (±4000) and the week-second of a
// time up to 10 minutes back. Each field gets one Ate draw bounded to a range. The complement is
// an even number of bytes, 0 to 14.
MensagemSimulada GeradorControlador::PrimeiraGeracao() {
  const time_t hora = NowSeconds() - Ate(600);
  Evento1 e;
  e.codigo = Escolhe(kCodigos1);
  e.b45 = static_cast<uint8_t>(Ate(2));
  e.lat = Entre(-4000, 4000);
  e.lon = Entre(-4000, 4000);
  e.b48 = static_cast<uint8_t>(Ate(4));
  e.b35 = static_cast<uint8_t>(Ate(16));
  e.d = static_cast<uint8_t>(Ate(4));
  e.segundos_semana = SegundosDaSemana(hora);
  e.lf = static_cast<uint8_t>(Ate(16));
  e.nf = static_cast<uint8_t>(Ate(16));
  e.ig = static_cast<uint8_t>(Ate(2));
  e.iv = static_cast<uint8_t>(Ate(16));
  e.v53 = static_cast<uint8_t>(Ate(8));
  e.v54 = static_cast<uint8_t>(Ate(16));
  e.v55 = static_cast<uint8_t>(Ate(32));
  e.v56 = static_cast<uint8_t>(Ate(64));
  e.complemento = Aleatorios(2 * Ate(8));
  e.v51 = static_cast<uint8_t>(Ate(32));
  e.v52 = static_cast<uint8_t>(Ate(8));
  e.v92 = static_cast<uint8_t>(Ate(16));
  e.v60 = static_cast<uint8_t>(Sorteia());
  e.texto = Frase();
  e.v109 = static_cast<uint8_t>(Sorteia());
  e.ident = Entre(1, 99999);
  e.v41 = static_cast<uint8_t>(Sorteia());
  const uint8_t meio = static_cast<uint8_t>(Ate(3));
  MensagemSimulada m;
  m.categoria = Categoria::PrimeiraGeracao;
  m.veiculo = Escolhe(veiculos_);
  m.mensagem = MontaTeleEvento(Registro(m.veiculo, meio), MontaEvento1(e));
  m.rotulo = Formata("gen1 0x%02lX m%ld", e.codigo, meio);
  return m;
}

MensagemSimulada GeradorControlador::Hibrido() {
  MensagemSimulada m;
  m.categoria = Categoria::Hibrido;
  m.veiculo = Escolhe(veiculos_);
  const TeleEvento reg = Registro(m.veiculo, 3);

  RelatorioHibrido r;
  r.transceiver = Transceiver(m.veiculo);
  const CalendarTime les = ToUtc(NowSeconds() - Entre(5, 120));
  r.ano = les.year;
  r.mes = les.month;
  r.dia = les.day;
  r.hora = les.hour;
  r.minuto = les.minute;
  r.segundo = les.second;
  r.message_id = std::to_string(Entre(1, 999999999));
  // About one report in ten is marked as a duplicate.
  r.duplicado = Ate(10) == 0 ? 1 : 0;
  // Report class 3 in the control byte: a Tolvenic tracker's report is then neither
  // checked against this base's number nor given another kind.
  r.controle = static_cast<uint8_t>(0xC0 | Ate(2) << 5 | Ate(32));
  r.lat = kLatHibrido + Entre(-20000, 20000);
  r.lon = kLonHibrido + Entre(-20000, 20000);
  r.g = Ate(2) != 0;
  r.h = Ate(2) != 0;
  r.evento = static_cast<uint8_t>(Sorteia());
  r.subtipo = static_cast<uint8_t>(Ate(8));

  // The subtipo drawn above (0..7) is kept, except for terminal texts, which redraw it as 0..2 for
  // macro, free text or bytes.
  switch (Ate(4)) {
    case 0:  // position, sent on request or on the unit's schedule
      r.classe = 0;
      r.auxiliar = static_cast<uint8_t>(Ate(2));
      break;
    case 1:  // logistic targets and stops
      r.classe = 0;
      r.auxiliar = 5;
      break;
    case 2: {
      static const std::vector<uint8_t> kClasses = {0, 2, 3};
      r.classe = Escolhe(kClasses);
      r.auxiliar = static_cast<uint8_t>(Entre(2, 7));
      break;
    }
    default:  // a text from the terminal: macro, free text or bytes
      r.classe = 1;
      r.auxiliar = 0;
      r.subtipo = static_cast<uint8_t>(Ate(3));
      break;
  }

  // The unit's time of day a few minutes before the earth station's: positions on a
  // 12-hour clock; sometimes none.
  const int minuto = les.hour * 60 + les.minute - static_cast<int>(Ate(15));
  const bool posicao = r.classe != 1 && r.auxiliar <= 1;
  // About one report in six carries no unit time, marked by the all-ones value for its width.
  if (Ate(6) == 0) {
    r.tempo_unidade = posicao ? 1023 : 2047;
  } else if (posicao) {
    // Positions use a 12-hour minute count with a random bit 10. For example, 14:05 minus 10 gives
    // 835, (835 + 1440) % 720 = 115, and with bit 10 set the value is 1139.
    r.tempo_unidade = static_cast<uint16_t>((minuto + 1440) % 720 | Ate(2) << 10);
  } else {
    // Other reports keep the full 24-hour minute count, 0..1439.
    r.tempo_unidade = static_cast<uint16_t>((minuto + 1440) % 1440);
  }

  if (r.classe == 1) {
    std::string dados;
    if (r.subtipo == 0) {
      const Bytes hash = Aleatorios(4);
      dados.assign(hash.begin(), hash.end());
      dados += Escolhe(kMacros);
    } else if (r.subtipo == 1) {
      dados = Escolhe(kTextosLivres);
    } else {
      const Bytes b = Aleatorios(static_cast<size_t>(Entre(1, 64)));
      dados.assign(b.begin(), b.end());
    }
    // The text length is split between two fields: bits 8–10 go into b86 and the low byte into
    // evento. For example, 300 gives b86 = 1 and evento = 44.
    r.b86 = static_cast<uint8_t>((dados.size() >> 8) & 7);  // whole text (segment flag 0)
    r.evento = static_cast<uint8_t>(dados.size());
    r.b87 = static_cast<uint8_t>(Sorteia());
    r.dados.assign(dados.begin(), dados.end());
  } else if (r.auxiliar == 3) {
    // b87 is both the count of data bytes (0..20) and their length.
    r.b87 = static_cast<uint8_t>(Ate(21));
    r.dados = Aleatorios(r.b87);
  } else if (r.auxiliar == 4 && r.subtipo >= 6) {
    // A typed text from 87 (sub-kind 6), or a form: a 4-byte hash and the text from 91
    // (sub-kind 7); E counts the characters.
    const bool formulario = r.subtipo == 7;
    // Forms are 16–40 characters and typed texts 4–30. Whole phrases are appended until n is
    // reached, and the result is then cut to n.
    const size_t n = static_cast<size_t>(formulario ? Entre(16, 40) : Entre(4, 30));
    std::string texto;
    while (texto.size() < n) texto += Frase() + " ";
    texto.resize(n);
    Bytes bytes = formulario ? Aleatorios(4) : Bytes{};
    const Bytes empacotado = EmpacotaSeisBits(texto);
    bytes.insert(bytes.end(), empacotado.begin(), empacotado.end());
    // The hash and the packed text are cut or zero-padded to exactly n bytes.
    bytes.resize(n, 0);
    r.evento = static_cast<uint8_t>(n);
    // The first byte goes to b87 and the other n-1 bytes to dados.
    r.b87 = bytes[0];
    r.dados.assign(bytes.begin() + 1, bytes.end());
  }
  m.mensagem = MontaHibrido(reg, r);
  m.rotulo = Formata("hybrid c%ld x%ld s%ld", r.classe, r.auxiliar, r.subtipo);
  return m;
}

// Builds second-generation records the readers should refuse. The four cases are a version outside
// kVersoesAceitas, code 0x35 with 64 bytes after it, a positive longitude of 1..90000, and a 0x36
// telemetry whose text is just "T1" followed by zeros.
MensagemSimulada GeradorControlador::Recusado() {
  MensagemSimulada m;
  m.categoria = Categoria::Recusado;
  m.veiculo = Escolhe(veiculos_);
  const uint8_t meio = static_cast<uint8_t>(Ate(3));
  Bytes bin;
  switch (Ate(4)) {
    case 0: {
      static const std::vector<int> kVersoes = {0, 2, 5};
      const ParteFixa2 f = Fixa(Escolhe(kVersoes), 0x00);
      bin = f.Monta();
      m.rotulo = Formata("refused v%ld m%ld", f.versao, meio);
      break;
    }
    case 1: {
      // Version 3 is one of the accepted versions, so only the code marks this record for refusal.
      bin = Fixa(3, 0x35).Monta();
      const Bytes foto = Aleatorios(64);
      bin.insert(bin.end(), foto.begin(), foto.end());
      m.rotulo = Formata("refused photo m%ld", meio);
      break;
    }
    case 2: {
      // An accepted version (1 or 3) with a positive longitude, unlike the negative kLonBase
      // around which Fixa draws.
      ParteFixa2 f = Fixa(Ate(2) == 0 ? 1 : 3, 0x00);
      f.lon = Entre(1, 90000);
      bin = f.Monta();
      m.rotulo = Formata("refused longitude m%ld", meio);
      break;
    }
    default: {
      bin = Fixa(3, 0x36).Monta();
      const Bytes vazia = {'T', '1', 0};
      bin.insert(bin.end(), vazia.begin(), vazia.end());
      bin.resize(bin.size() + 40, 0);
      m.rotulo = Formata("refused telemetry m%ld", meio);
      break;
    }
  }
  m.mensagem = MontaTeleEvento(Registro(m.veiculo, meio), bin);
  return m;
}

// Returns a queued second part first, without drawing. Otherwise it draws a category by weight.
// For example, with gen2:6, gen1:2 and hybrid:2, the total is 10, and a draw of 7 skips gen2 (7 ≥
// 6), leaves 1, and picks gen1 (1 < 2).
MensagemSimulada GeradorControlador::Proxima(long restantes) {
  if (!pendentes_.empty()) {
    MensagemSimulada m = std::move(pendentes_.front());
    pendentes_.erase(pendentes_.begin());
    return m;
  }
  int sorteio = static_cast<int>(Ate(static_cast<uint32_t>(peso_total_)));
  // The loop always finds a category when the total matches the weights. This fallback only covers
  // a draw that ends up past the last entry.
  Categoria c = mistura_.front().categoria;
  for (const PesoCategoria& p : mistura_) {
    if (sorteio < p.peso) {
      c = p.categoria;
      break;
    }
    sorteio -= p.peso;
  }
  MensagemSimulada m;
  // Set here because the cases that break instead of returning fill in this m.
  m.categoria = c;
  switch (c) {
    case Categoria::SegundaGeracao: return SegundaGeracao(restantes);
    case Categoria::PrimeiraGeracao: return PrimeiraGeracao();
    case Categoria::Hibrido: return Hibrido();
    case Categoria::Recusado: return Recusado();
    case Categoria::Alerta: {
      // Draws uniformly over the inclusive range from kPrimeiroAlerta to kUltimoAlerta.
      const uint8_t tipo = static_cast<uint8_t>(kPrimeiroAlerta + Ate(kUltimoAlerta - kPrimeiroAlerta + 1));
      m.mensagem = AlertaEnlace(tipo);
      m.rotulo = Formata("alert 0x%02lX", tipo);
      break;
    }
    case Categoria::Estado: {
      const uint8_t estado = static_cast<uint8_t>(Ate(4));
      m.mensagem = EstadoControlador(estado);
      m.rotulo = Formata("state %ld", estado);
      break;
    }
    case Categoria::Resumo: {
      const uint8_t meio = static_cast<uint8_t>(Ate(4));
      m.mensagem = ResumoConexao(meio, static_cast<uint16_t>(Entre(1, 64)));
      m.rotulo = Formata("summary m%ld", meio);
      break;
    }
    case Categoria::BaseInvalida: {
      const int32_t base = Entre(1, 999);
      m.veiculo = Escolhe(veiculos_);
      // All 15 fields default to "0", and only the fields filled below vary.
      std::array<std::string, 15> campos;
      campos.fill("0");
      campos[0] = std::to_string(Entre(1, 15));                 // carrier
      campos[2] = std::to_string(m.veiculo);                     // vehicle, decimal
      campos[12] = Formata("BASE%03ld", base);                   // the base it belongs to
      campos[13] = std::to_string(Ate(4));                       // medium
      m.mensagem = BaseInvalida(base, static_cast<uint32_t>(NowSeconds()), static_cast<uint16_t>(Entre(1, 64)),
                                campos);
      m.rotulo = Formata("invalid-base %ld", base);
      break;
    }
  }
  return m;
}

// ---- Output ----------------------------------------------------------------------------

ISaidaLinhas::~ISaidaLinhas() = default;

bool SaidaBase::Grava(int tabela, const std::string& linha, const MensagemSimulada&) {
  // The row text is hexadecimal: nothing in it needs quoting.
  return base_.ExecSqlCmd("insert into tEvt0" + std::to_string(tabela) + " (Post) values ('" + linha + "')");
}

bool SaidaTexto::Grava(int tabela, const std::string& linha, const MensagemSimulada& m) {
  // One line per row: the table, the label and the row text, separated by tabs. A failed print
  // counts as a failed write.
  return std::fprintf(out_, "tEvt0%d\t%s\t%s\n", tabela, m.rotulo.c_str(), linha.c_str()) > 0;
}

// Makes sure tNroSeq has a row for each table (1 and 2) and each thread digit '0'–'9', 20 in all.
// Missing rows are inserted with NroSeq 0. Returns how many were added, so a second run returns 0,
// or -1 on a database error or a stop request.
int GaranteNroSeq(CSQL& base) {
  int criadas = 0;
  char sql[160];
  for (int tabela = 1; tabela <= 2; ++tabela) {
    for (char digito = '0'; digito <= '9'; ++digito) {
      std::snprintf(sql, sizeof sql, "select count(*) from tNroSeq where idTabela=%d and idThread='%c'", tabela,
                    digito);
      const int32_t n = base.ExecSqlRetLongOuMenos1(sql);
      // ExecSqlRetLongOuMenos1 reports failure as a negative count. A stop request during this
      // loop also aborts the run.
      if (n < 0 || Process().stop_event.IsSet()) return -1;
      if (n > 0) continue;
      std::snprintf(sql, sizeof sql, "insert into tNroSeq (idTabela, idThread, NroSeq) values (%d, '%c', 0)", tabela,
                    digito);
      if (!base.ExecSqlCmd(sql)) return -1;
      ++criadas;
    }
  }
  return criadas;
}

// Gives every fleet vehicle that has a numeric TerminalID its registered transceiver. Other
// vehicles keep the derived one. When a vehicle has several rows, the first row returned wins.
// Returns the number of vehicles set, or -1 if the query cannot be opened, in which case the
// caller reports derived numbers.
int LeTransceivers(CSQL& base, GeradorControlador& gerador, const std::vector<int32_t>& veiculos) {
  struct Linha {
    int32_t veiculo;
    int64_t transceiver;
    static constexpr auto Campos() { return CamposSql(&Linha::veiculo, &Linha::transceiver); }
  };
  const std::unordered_set<int32_t> frota(veiculos.begin(), veiculos.end());
  CSQLConsulta<Linha> consulta;
  if (!consulta.Abre(base,
                     "select IdTerminal, cast(TerminalID as bigint) as TID from dbQuintaro.dbo.tVeicDPLUS "
                     "where ISNUMERIC(TerminalID)=1 order by IdTerminal")) {
    return -1;
  }
  std::unordered_set<int32_t> definidos;
  while (consulta.Proxima()) {
    const Linha& l = consulta.Registro();
    if (frota.count(l.veiculo) && definidos.insert(l.veiculo).second) {
      gerador.DefineTransceiver(l.veiculo, std::to_string(l.transceiver));
    }
  }
  return static_cast<int>(definidos.size());
}

// ---- Run -------------------------------------------------------------------------------

ResultadoSimulacao Simula(const OpcoesSimulador& opcoes, GeradorControlador& gerador, ISaidaLinhas& saida,
                          const std::function<void(uint32_t)>& espera, const std::atomic<bool>* parar) {
  // Writes up to quantidade rows and stops early on a stop request or a failed write. Counts rows
  // per table, category and type byte, as well as rows holding the escape byte.
  ResultadoSimulacao r;
  const uint32_t inicio = TickCount();
  for (long i = 0; i < opcoes.quantidade; ++i) {
    // Row i is due i*1000/ritmo ms after the start, and row 0 is written at once. For example, at
    // 4 rows/s row 3 is due at 750 ms, so with 600 ms gone it waits 150. espera either sleeps or
    // moves the manual clock.
    if (opcoes.ritmo > 0 && i > 0) {
      const int64_t alvo = static_cast<int64_t>(static_cast<double>(i) * 1000.0 / opcoes.ritmo);
      // Subtracting as uint32_t keeps the elapsed time right when TickCount wraps around.
      const int64_t passou = static_cast<uint32_t>(TickCount() - inicio);
      if (alvo > passou) espera(static_cast<uint32_t>(alvo - passou));
    }
    // The check comes after the wait, so a stop that arrives while waiting prevents the next
    // write.
    if (parar != nullptr && parar->load()) {
      r.interrompido = true;
      break;
    }
    // restantes includes the current row, which lets SegundaGeracao know whether a second part
    // still fits.
    const MensagemSimulada m = gerador.Proxima(opcoes.quantidade - i);
    // Without --table, the table follows the period of the current clock, so with --now it follows
    // the simulated time.
    const int tabela = opcoes.tabela != 0 ? opcoes.tabela : ::TabelaDoPeriodo(NowSeconds());
    if (!saida.Grava(tabela, LinhaControlador(m.mensagem), m)) {
      r.falhou = true;
      break;
    }
    ++r.linhas;
    if (std::find(m.mensagem.begin(), m.mensagem.end(), kEscape) != m.mensagem.end()) ++r.linhas_com_escape;
    ++r.por_tabela[tabela];
    ++r.por_categoria[NomeCategoria(m.categoria)];
    // Messages of one byte or less are counted under type 0.
    ++r.por_tipo[m.mensagem.size() > 1 ? m.mensagem[1] : 0];
  }
  r.ms = static_cast<uint32_t>(TickCount() - inicio);
  return r;
}

// Prints tab-separated totals, with per-table, per-category and per-type counts in their maps'
// order.
void ImprimeResumo(std::FILE* out, const OpcoesSimulador& opcoes, const ResultadoSimulacao& r) {
  std::fprintf(out, "rows\t%ld%s\n", r.linhas, opcoes.simulado ? " (dry run: printed, not written)" : "");
  for (const auto& [tabela, n] : r.por_tabela) std::fprintf(out, "table\ttEvt0%d\t%ld\n", tabela, n);
  std::fprintf(out, "elapsed\t%.3f s\n", static_cast<double>(r.ms) / 1000.0);
  // The rate over the intervals between rows: the first row is written at once.
  const double ritmo =
      r.ms > 0 && r.linhas > 1 ? static_cast<double>(r.linhas - 1) * 1000.0 / static_cast<double>(r.ms) : 0.0;
  // The rate is measured over the linhas-1 intervals between rows. For example, 5 rows in 1000 ms
  // gives 4.0 rows/s.
  if (opcoes.ritmo > 0) {
    std::fprintf(out, "rate\t%.1f rows/s (asked %.1f)\n", ritmo, opcoes.ritmo);
  } else {
    std::fprintf(out, "rate\t%.1f rows/s (asked: as fast as possible)\n", ritmo);
  }
  std::fprintf(out, "escaped\t%ld rows hold a 0x10 byte\n", r.linhas_com_escape);
  for (const auto& [nome, n] : r.por_categoria) std::fprintf(out, "category\t%s\t%ld\n", nome.c_str(), n);
  for (const auto& [tipo, n] : r.por_tipo) std::fprintf(out, "kind\t0x%02X\t%ld\n", tipo, n);
  if (r.interrompido) std::fprintf(out, "stopped\tinterrupted before %ld rows\n", opcoes.quantidade);
  if (r.falhou) std::fprintf(out, "failed\ta row could not be written\n");
}

namespace {

// Set by the signal handler and read by Simula and Dorme. It is atomic so the handler can set it
// while the loop runs.
std::atomic<bool> g_parar{false};

extern "C" void PedeParada(int) { g_parar.store(true); }

// When the database recorded no errors, a generic line is printed so the failure is never silent.
void ImprimeErros(const CSQL& base) {
  if (base.UltimosErros().empty()) std::fprintf(stderr, "controller-sim: the base database failed\n");
  for (const SqlError& e : base.UltimosErros()) {
    std::fprintf(stderr, "controller-sim: 0x%08x %s\n", static_cast<unsigned>(e.hresult), e.description.c_str());
  }
}

// Waits in short slices so that an interruption is seen at once.
void Dorme(uint32_t ms) {
  // Sleeping at most 100 ms at a time means a stop is noticed within about 100 ms instead of after
  // a long wait.
  while (ms > 0 && !g_parar.load()) {
    const uint32_t fatia = std::min<uint32_t>(ms, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(fatia));
    ms -= fatia;
  }
}

}  // namespace

// Returns 0 on success or help, 2 for bad options, and 1 when the database cannot be reached,
// prepared or written.
int RunControllerSim(const std::vector<std::string>& args) {
  OpcoesSimulador o;
  std::string erro;
  if (!LeOpcoesSimulador(args, &o, &erro)) {
    if (erro.empty()) {
      std::fputs(kUsoSimulador, stdout);
      return 0;
    }
    std::fprintf(stderr, "controller-sim: %s\n%s", erro.c_str(), kUsoSimulador);
    return 2;
  }

  // With --now the clock is simulated: it starts there and the pace moves it.
  std::unique_ptr<ManualClock> relogio;
  // By default, pacing really sleeps.
  std::function<void(uint32_t)> espera = Dorme;
  if (o.tem_agora) {
    // The manual clock counts milliseconds, so --now seconds are multiplied by 1000.
    relogio = std::make_unique<ManualClock>(o.agora * 1000);
    SetClock(relogio.get());
    // Pacing moves the manual clock instead of sleeping, so the run finishes at once while the
    // message times advance as if paced.
    espera = [&relogio](uint32_t ms) { relogio->Advance(ms); };
  }
  // Cleared before the handlers are installed, so a stop left over from an earlier call in the
  // same process does not end this run.
  g_parar.store(false);
  std::signal(SIGINT, PedeParada);
  std::signal(SIGTERM, PedeParada);

  GeradorControlador gerador(o.semente, o.veiculos, o.mistura);
  ResultadoSimulacao r;
  int codigo = 0;
  if (o.simulado) {
    SaidaTexto saida(stdout);
    r = Simula(o, gerador, saida, espera, &g_parar);
  } else {
    DatabaseSettings settings = ReadDatabaseSettings(SqlProgram::Gateway);
    // --dir forces the embedded driver on that directory, whatever the settings file says.
    if (o.tem_dir) {
      settings.driver = kDriverEmbutido;
      settings.data_dir = o.dir;
    }
    CSQL base(SqlProgram::Gateway, settings);
    const std::string servidor = profile::ReadText(kIniBMorvanta, "Config", "Servidor", "127.0.0.1", 101);
    if (!base.Conecta(kDbBase, "bMorvanta", "kvt", servidor)) {
      ImprimeErros(base);
      codigo = 1;
    } else {
      // The sequence rows must exist before any insert; if they cannot be ensured, nothing is
      // written.
      const int criadas = GaranteNroSeq(base);
      if (criadas < 0) {
        ImprimeErros(base);
        codigo = 1;
      } else {
        std::printf("database\t%s\n", settings.driver == kDriverEmbutido ? settings.data_dir.c_str()
                                                                          : settings.driver.c_str());
        std::printf("tNroSeq\t%d rows added\n", criadas);
        // Transceivers are loaded after the generator is built but before the first row, so every
        // hybrid report uses them.
        const int registrados = LeTransceivers(base, gerador, o.veiculos);
        if (registrados < 0) {
          std::printf("transceivers\tnot readable: derived from the vehicle numbers\n");
        } else {
          std::printf("transceivers\t%d of %zu vehicles registered\n", registrados, o.veiculos.size());
        }
        SaidaBase saida(base);
        r = Simula(o, gerador, saida, espera, &g_parar);
        if (r.falhou) {
          ImprimeErros(base);
          codigo = 1;
        }
      }
      base.Desconecta();
    }
  }
  // The summary is also printed after a failure if some rows were already written, so partial
  // results are visible.
  if (codigo == 0 || r.linhas > 0) ImprimeResumo(stdout, o, r);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The program clock is reset before relogio is destroyed, so later clock reads do not use a
  // freed clock.
  if (relogio) SetClock(nullptr);
  return codigo;
}

}  // namespace controlador
