/*
 * Answers the controller's messages about commands. Each handler first checks the message length.
 * It then finds the referred command in the base, where LeComando builds a text of labelled header
 * columns followed by the command's post, and deletes or parks that command. Finally it builds an
 * answer post from the command's post, addressed back to the module named in it, and writes it
 * through the event writer. Invalid-base reports and satellite alerts have no command and are
 * written for ModCom01. RegisterConfirmacaoStatements lists the statements used here with sample
 * arguments.
 */
#include "gateway/events/trata_confirmacao.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/log.h"
#include "common/sql/csql.h"
#include "common/sql/statement_corpus.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/post.h"
#include "gateway/events/raster_comum.h"
#include "gateway/events/trata_tele_evento.h"
#include "gateway/registry/registro.h"

namespace {

constexpr const char* kClasse = "CLeEvtControlador";
constexpr const char* kModComAlertas = "ModCom01";

// Offsets of the controller message read here.
constexpr size_t kOffMensagem = 2;    // idMsgCC (0x71, 0x74, 0x75, 0x80), base number (0x82)
constexpr size_t kOffVeiculo = 6;     // vehicle (0x71, 0x74, 0x75, 0x80)
constexpr size_t kOffHoraBase = 7;    // time of an invalid-base report
constexpr size_t kOffMeio = 10;
constexpr size_t kOffHoraOuIp = 11;   // call time (medium 0) or IPv4 address (medium 2)
constexpr size_t kOffOperadora = 15;  // carrier; text of an invalid-base report
constexpr size_t kOffStatus = 17;
constexpr size_t kOffDataHoraLES = 21;
constexpr size_t kOffValor43 = 43;    // port (medium 2) or value of token 122

// Status of a parked command's confirmation, and the status of a discard's answer.
constexpr long kStatusFila3 = 200;
constexpr long kStatusDescarte = 132;

// The answer codes.
constexpr long kCodigoConfirmacao = 0x81;
constexpr long kCodigoCallProgress = 0x8C;
constexpr long kCodigoBaseInvalida = 0x8D;

// Columns of the command look-ups.
constexpr int kColunasComando = 15;
constexpr int kColPost = 13;
constexpr int kColTamanho = 14;

// The labels of the command text's header, in their order, with the column of each.
struct LinhaCabecalho {
  const char* rotulo;
  int coluna;
};
// The header is built in this order, one "label value" line per entry, for example "@Fone:"
// followed by column 1 and a newline.
constexpr LinhaCabecalho kCabecalho[] = {
    {"@Fone:", 1},     {"@Operadora:", 2}, {"@CmdCSD:", 3},    {"@DDD:", 4},
    {"@Comunic:", 5},  {"@idCC:", 6},      {"@TipoCel:", 7},   {"@CStation:", 8},
    {"@PassWord:", 9}, {"@DAddress:", 10}, {"@TerminalId:", 11}, {"@TCentral:", 12},
};
constexpr int kColComunic = 5;

// Statements are made only of integers: a fixed buffer holds any of them.
std::string Sql(const char* formato, int32_t a) {
  char sql[1024];
  std::snprintf(sql, sizeof sql, formato, a);
  return sql;
}
std::string Sql(const char* formato, int32_t a, int32_t b, int32_t c) {
  char sql[1024];
  std::snprintf(sql, sizeof sql, formato, a, b, c);
  return sql;
}

// The cursor of a command look-up: every column read as text or integer, the post whole.
class ConsultaComando : public CSQLConsultaBase {
 public:
  bool Abre(CSQL& csql, std::string_view sql) { return AbreComColunas(csql, sql, kColunasComando); }
  bool Proxima() { return Avanca(); }
  // NULL or a value that is not a number reads 0.
  int32_t Inteiro(int coluna) const {
    int32_t v = 0;
    return Le(coluna, &v) ? v : 0;
  }
  // NULL reads as an empty text (false).
  bool Texto(int coluna, std::string* texto) const {
    texto->clear();
    return LeTexto(coluna, texto);
  }
};

int32_t LeS32Em(const uint8_t* m, size_t off) { return LeS32(m + off); }
long LeU16Em(const uint8_t* m, size_t off) { return LeU16(m + off); }

// A time of the message as "dd/mm/yyyy hh:mm:ss" (UTC), or the zero date when it cannot
// be converted.
std::string DataUtc(int32_t t) { return t < 0 ? std::string("00/00/0000 00:00:00") : TextoDataUtc(t); }

// "a.b.c.d" of the four bytes at `p`, in their order.
std::string TextoIp(const uint8_t* p) {
  char texto[20];
  // Four bytes of at most three digits each plus three dots take at most 15 characters, which fits
  // in 20 with the terminator.
  std::snprintf(texto, sizeof texto, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
  return texto;
}

// The earth station's time of a confirmation, "dd/mm/yyyy hh:mm:ss" from the fourteen
// characters "yyyymmddhhmmss" at offset 21; each piece ends early at a zero byte.
std::string DataHoraLES(const uint8_t* m) {
  auto parte = [m](size_t off, size_t n) { return std::string(ComoTexto(m + off, n)); };
  // Pieces are taken in day, month, year, hour, minute, second order. A piece cut short by a zero
  // byte still gets its separators, so a partly empty time yields text like "/ / ::".
  std::string les = parte(kOffDataHoraLES + 6, 2);
  les += '/';
  les += parte(kOffDataHoraLES + 4, 2);
  les += '/';
  les += parte(kOffDataHoraLES, 4);
  les += ' ';
  les += parte(kOffDataHoraLES + 8, 2);
  les += ':';
  les += parte(kOffDataHoraLES + 10, 2);
  les += ':';
  les += parte(kOffDataHoraLES + 12, 2);
  return les;
}

// Number of the module in a "ModCom<n>" text, 0 when it does not read.
long NumeroModCom(std::string_view modcom) {
  constexpr std::string_view kPrefixo = "ModCom";
  long n = 0;
  // Only an exact "ModCom" prefix is read. "ModCom01" gives 1, "ModCom3x" gives 3, and "ModCom"
  // alone gives 0.
  if (modcom.substr(0, kPrefixo.size()) != kPrefixo) return 0;
  for (char c : modcom.substr(kPrefixo.size())) {
    // Once n passes 100000000, further digits are ignored so that n * 10 cannot overflow a long.
    if (c < '0' || c > '9' || n > 100000000) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The answer to a command starts from the command's post, addressed back to its sender
// (CPost::Monta swaps sender and receiver), with tokens 4 = 0 and 5 = the answer code.
void IniciaResposta(CPost& post, std::string_view post_comando, const char* codigo) {
  // Tokens 4 and 5 set after Parse override the values the command's post carried.
  post.Parse(post_comando);
  post.SetTokenInt(4, 0);
  post.SetToken(5, codigo);
}

// Whether the message holds its kind's layout; logs the refusal otherwise.
bool TemLayout(const char* operacao, const uint8_t* mensagem, size_t tamanho, size_t minimo) {
  if (mensagem != nullptr && tamanho >= minimo) return true;
  Log().Grava(1, "[%s][%s] Mensagem curta (%zu bytes, minimo %zu): ignorada.", kClasse, operacao, tamanho,
              minimo);
  return false;
}

}  // namespace

CTrataConfirmacao::CTrataConfirmacao(AmbienteLeitor& ambiente) : ambiente_(ambiente) {}

CTrataConfirmacao::~CTrataConfirmacao() = default;

// Only these seven status values count as a confirmation; any other value returns false.
bool CTrataConfirmacao::StatusConfirma(uint8_t status) {
  switch (status) {
    case 0:
    case 1:
    case 17:
    case 18:
    case 33:
    case 34:
    case 35:
      return true;
    default:
      return false;
  }
}

// ---- Command look-up ---------------------------------------------------------------------

size_t CTrataConfirmacao::LeTelecomando(std::string& texto, int32_t& nro_seq, int32_t veiculo, int32_t id_msg_cc,
                                        bool nova_tentativa, bool apaga_segmentos, int32_t& tamanho) {
  Comando comando;
  const bool achou = LeComando(veiculo, id_msg_cc, nova_tentativa, apaga_segmentos, comando);
  texto = std::move(comando.texto);
  // When no command is found, the text is emptied and nro_seq and tamanho keep their callers'
  // values. Otherwise the size returned is that of the whole text, header plus post.
  if (!achou) {
    texto.clear();
    return 0;
  }
  nro_seq = comando.nro_seq;
  tamanho = comando.tamanho;
  return texto.size();
}

bool CTrataConfirmacao::LeComando(int32_t veiculo, int32_t id_msg_cc, bool nova_tentativa, bool apaga_segmentos,
                                  Comando& comando) {
  static constexpr const char* kOperacao = "LeTelecomando";
  Log().Grava(3, "[%s] [%s] %s", kClasse, kOperacao, "INICIO");
  CSQL& base = ambiente_.base;
  const int32_t id_base = ambiente_.id_base_tabela_tbase;
  // Cleared first, so nothing from an earlier look-up survives a failed one.
  comando = Comando{};

  std::string sql;
  // On a first attempt for a command with segments, the command is looked up by the NroSeq of its
  // segment, and apaga_segmentos deletes the segments before that look-up. A retry, no segments or
  // a zero NroSeq falls back to the look-up by idMsgCC.
  if (!nova_tentativa && base.ExecSqlRetLong(Sql(kSqlContaSegmentos, id_base, id_msg_cc, veiculo)) > 0) {
    const int32_t n = base.ExecSqlRetLong(Sql(kSqlNroSeqSegmento, id_base, id_msg_cc, veiculo));
    if (apaga_segmentos) base.ExecSqlCmd(Sql(kSqlApagaSegmentos, id_base, id_msg_cc, veiculo));
    if (n != 0) sql = Sql(kSqlComandoPorNroSeq, id_base, n, veiculo);
  }
  if (sql.empty()) sql = Sql(kSqlComandoPorIdCC, id_base, id_msg_cc, veiculo);
  Log().Grava(5, "[%s] [%s] cmd=[%s]", kClasse, kOperacao, sql.c_str());

  ConsultaComando c;
  if (!c.Abre(base, sql)) {
    Log().Grava(1, "[%s] [%s] %s", kClasse, kOperacao, "Erro 5");
    return false;
  }
  if (!c.Proxima()) {
    Log().Grava(5, "[%s] [%s] %s", kClasse, kOperacao, "Nada a enviar");
    return false;
  }

  std::string& texto = comando.texto;
  std::string valor;
  for (const LinhaCabecalho& l : kCabecalho) {
    texto += l.rotulo;
    // Comunic is read as an integer, so NULL or a non-number writes 0, not empty text.
    if (l.coluna == kColComunic) {
      texto += std::to_string(c.Inteiro(l.coluna));
    } else {
      c.Texto(l.coluna, &valor);
      texto += valor;
    }
    texto += '\n';
  }
  // Records the offset where the post begins within texto, after the twelve header lines.
  comando.inicio_post = texto.size();
  comando.nro_seq = c.Inteiro(0);
  comando.tamanho = c.Inteiro(kColTamanho);

  // The post follows the header; the text keeps to its room (terminating zero
  // included), a longer post being cut there.
  if (!c.Texto(kColPost, &valor)) {
    Log().Grava(1, "[%s] [%s] %s", kClasse, kOperacao, "Erro 1");
  } else if (texto.size() + valor.size() >= kTamTextoComando) {
    Log().Grava(1, "[%s] [%s] %s", kClasse, kOperacao, "Erro 2");
    // The append takes kTamTextoComando - 1 minus the header size, so the text ends one short of
    // its room. When the header alone already fills that, std::min makes the count 0 instead of
    // wrapping around.
    texto.append(valor, 0, kTamTextoComando - 1 - std::min(texto.size(), kTamTextoComando - 1));
  } else {
    texto += valor;
  }
  c.Fecha();

  Log().Grava(5, "[%s] [%s] Tam=%s", kClasse, kOperacao, std::to_string(texto.size()).c_str());
  Log().Grava(5, "[%s] [%s] strRet=%s", kClasse, kOperacao, texto.c_str());
  Log().Grava(3, "[%s] [%s] %s", kClasse, kOperacao, "FINAL");
  return true;
}

bool CTrataConfirmacao::ComandoDaMensagem(const char* operacao, const char* sem_comando, const uint8_t* mensagem,
                                          size_t tamanho, size_t minimo, bool apaga_segmentos, Comando& comando) {
  Log().Grava(3, "[%s][%s] Inicio.", kClasse, operacao);
  if (!TemLayout(operacao, mensagem, tamanho, minimo)) return false;
  const int32_t id_msg_cc = LeS32Em(mensagem, kOffMensagem);
  const int32_t veiculo = LeS32Em(mensagem, kOffVeiculo);
  // First tries a normal look-up, in which segments are considered, then a retry straight by
  // idMsgCC. apaga_segmentos applies to both attempts.
  bool achou = LeComando(veiculo, id_msg_cc, false, apaga_segmentos, comando);
  if (!achou) {
    Log().Grava(5, "[%s][%s] %s", kClasse, operacao, sem_comando);
    achou = LeComando(veiculo, id_msg_cc, true, apaga_segmentos, comando);
    if (!achou) Log().Grava(5, "[%s][%s] Erro 1.", kClasse, operacao);
  }
  // Vehicle and idMsgCC are filled in even when no command was found.
  comando.veiculo = veiculo;
  comando.id_msg_cc = id_msg_cc;
  return achou;
}

void CTrataConfirmacao::RespondeAoModulo(const char* operacao, CPost& post, long codigo) {
  // Token 2 of the answer names the module the answer is written for.
  const std::string modras = post.GetToken(2);
  Log().Grava(5, "[%s][%s] lpszModRas=[%s]", kClasse, operacao, modras.c_str());
  InsereEvento(modras, post.Monta(codigo));
  Log().Grava(3, "[%s][%s] Fim.", kClasse, operacao);
}

std::string CTrataConfirmacao::LeMessageId(int32_t id_msg_cc) {
  const std::string sql = Sql(kSqlMessageId, id_msg_cc);
  Log().Grava(5, "[%s][GeraConfTeleComando] %s", kClasse, sql.c_str());
  CSQLConsultaTexto c;
  // Returns "0" when the query fails, yields no row or column, or returns NULL.
  if (!c.Abre(ambiente_.base, sql) || !c.Proxima() || c.Colunas() < 1 || c.Linha()[0] == "NULL") return "0";
  return c.Linha()[0];
}

int32_t CTrataConfirmacao::ModeloDoVeiculo(int32_t veiculo) const {
  CMatrizVeiculos::Consulta consulta(ambiente_.registro.matriz);
  const int pos = consulta.BuscaVeiculo(veiculo);
  // 0 when the vehicle is not in the matrix.
  return pos < 0 ? 0 : consulta.LeRastreador(pos);
}

void CTrataConfirmacao::InsereEvento(const std::string& modcom, const std::string& post) {
  Log().Grava(3, "[%s] [%s] %s ModCom=%d", kClasse, "InsereEvento", "INICIO",
              static_cast<int>(NumeroModCom(modcom)));
  Log().Grava(5, "[%s] [%s] Tamanho=%d Post=%s", "BMorvanta", "InsereEvento", static_cast<int>(post.size()),
              post.c_str());
  ambiente_.escritor.InsereEventoControle(modcom, post);
  Log().Grava(3, "[%s] [%s] %s", kClasse, "InsereEvento", "FINAL");
}

// ---- Handlers ----------------------------------------------------------------------------

void CTrataConfirmacao::GeraConfTeleComando(const uint8_t* mensagem, size_t tamanho) {
  static constexpr const char* kOperacao = "GeraConfTeleComando";
  Comando comando;
  if (!ComandoDaMensagem(kOperacao, "Tam = 0. Vamos tentar de novo.", mensagem, tamanho, kMinimoConfirmacao, true,
                         comando)) {
    return;
  }
  const int32_t veiculo = comando.veiculo;
  const uint8_t meio = mensagem[kOffMeio];
  // Status is widened to long so it can be replaced by kStatusFila3 below.
  long status = mensagem[kOffStatus];

  // A vehicle of model 454 keeps a command it did not take in queue 3 until its next
  // event; any other confirmed command leaves the queue.
  if (status != 0 && ModeloDoVeiculo(veiculo) == kRastreadorFila3) {
    ambiente_.base.ExecSqlCmd(Sql(kSqlParaFila3, comando.nro_seq));
    // The answer reports kStatusFila3 in place of the status the unit sent.
    status = kStatusFila3;
  } else {
    ambiente_.base.ExecSqlCmd(Sql(kSqlApagaComando, comando.nro_seq));
  }

  CPost post;
  IniciaResposta(post, comando.Post(), "81");
  post.SetToken(39, post.GetToken(1));
  post.SetTokenInt(40, status);
  post.SetTokenInt(252, comando.tamanho);
  // Runs for any nonzero status, whether the command was parked or deleted.
  if (status != 0) ambiente_.base.ExecSqlCmd(Sql(kSqlApagaComandoPralto, veiculo));
  post.SetTokenInt(164, meio);
  // Token 122 takes the two bytes at offset 43 for every medium. Token 227 takes the two bytes at
  // offset 15 only for TCP/IP or satellite.
  post.SetTokenInt(122, LeU16Em(mensagem, kOffValor43));
  if (meio == kMeioTcpIp || meio == kMeioSatelite) post.SetTokenInt(227, LeU16Em(mensagem, kOffOperadora));

  const std::string message_id = LeMessageId(comando.id_msg_cc);
  Log().Grava(5, "[%s][%s] MessageID=%s", kClasse, kOperacao, message_id.c_str());
  post.SetToken(222, message_id);

  std::string les;
  // The earth-station time is read only when its first byte is nonzero; otherwise token 223 is set
  // empty.
  if (mensagem[kOffDataHoraLES] != 0) {
    les = DataHoraLES(mensagem);
    Log().Grava(5, "[%s][%s] DataHoraLES=[%s]", kClasse, kOperacao, les.c_str());
  }
  post.SetToken(223, les);

  // Dial-up fills token 121 with the call time, SMS blanks tokens 121, 176 and 177, and TCP/IP
  // gives 176 the address and 177 the port. Other media, satellite among them, keep whatever the
  // command's post held in those tokens.
  switch (meio) {
    case kMeioDiscado:
      post.SetToken(121, DataUtc(LeS32Em(mensagem, kOffHoraOuIp)));
      post.SetToken(176, "");
      post.SetToken(177, "");
      break;
    case kMeioSms:
      post.SetToken(121, "");
      post.SetToken(176, "");
      post.SetToken(177, "");
      break;
    case kMeioTcpIp:
      post.SetToken(121, "");
      post.SetToken(176, TextoIp(mensagem + kOffHoraOuIp));
      post.SetTokenInt(177, LeU16Em(mensagem, kOffValor43));
      break;
    default:
      break;
  }

  RespondeAoModulo(kOperacao, post, kCodigoConfirmacao);
}

void CTrataConfirmacao::GeraConfDescarte(const uint8_t* mensagem, size_t tamanho) {
  static constexpr const char* kOperacao = "GeraConfDescarte";
  Comando comando;
  // The message's segments are deleted during the look-up, and the found command is deleted
  // unconditionally.
  if (!ComandoDaMensagem(kOperacao, "Tam = 0.", mensagem, tamanho, kMinimoDescarte, true, comando)) return;
  ambiente_.base.ExecSqlCmd(Sql(kSqlApagaComando, comando.nro_seq));

  CPost post;
  IniciaResposta(post, comando.Post(), "81");
  // Token 1 of the command's post is copied as an integer into tokens 39 and 34.
  const long s = post.GetTokenInt(1);
  post.SetTokenInt(39, s);
  post.SetTokenInt(34, s);
  post.SetTokenInt(40, kStatusDescarte);
  // Token 164 gets the status byte of the message, not its medium.
  post.SetTokenInt(164, mensagem[kOffStatus]);

  RespondeAoModulo(kOperacao, post, kCodigoConfirmacao);
}

void CTrataConfirmacao::GeraCallProgress(const uint8_t* mensagem, size_t tamanho, uint8_t meio) {
  static constexpr const char* kOperacao = "GeraCallProgress";
  Comando comando;
  // The command is left in the base, and its segments are kept for the later confirmation.
  if (!ComandoDaMensagem(kOperacao, "tam = 0.", mensagem, tamanho, kMinimoCallProgress, false, comando)) return;

  CPost post;
  IniciaResposta(post, comando.Post(), "8C");
  post.SetToken(39, post.GetToken(1));
  post.SetTokenInt(164, meio);
  post.SetTokenInt(178, 0);
  post.SetTokenInt(179, 0);

  RespondeAoModulo(kOperacao, post, kCodigoCallProgress);
}

void CTrataConfirmacao::GeraBaseInvalida(const uint8_t* mensagem, size_t tamanho) {
  static constexpr const char* kOperacao = "GeraBaseInvalida";
  Log().Grava(3, "[%s][%s] Inicio.", kClasse, kOperacao);
  if (!TemLayout(kOperacao, mensagem, tamanho, kMinimoBaseInvalida)) return;

  // There is no command here, so the post is built from scratch and addressed to the alerts
  // module.
  CPost post;
  post.SetTokenInt(4, 0);
  post.SetToken(5, "8D");
  post.SetToken(39, post.GetToken(1));
  post.SetTokenInt(40, mensagem[kOffStatus]);
  post.SetTokenInt(164, mensagem[kOffMeio]);
  post.SetToken(3, "BaseMorvanta");
  post.SetToken(7, "0");
  post.SetToken(121, DataUtc(LeS32Em(mensagem, kOffHoraBase)));

  // Fifteen fields separated by tabs and ended by CR LF, read within the message: a
  // field is the exact run between two tabs (it may be empty or hold blanks).
  const std::string_view dados = ComoTexto(mensagem + kOffOperadora, tamanho - kOffOperadora);
  Log().Grava(5, "[%s][%s] Base Invalida Dados=[%.*s].", kClasse, kOperacao, static_cast<int>(dados.size()),
              dados.data());
  constexpr size_t kCampos = 15;
  std::string_view campos[kCampos + 1];  // 1-based
  size_t qt = 0;
  std::string_view resto = dados.substr(0, dados.find_first_of("\r\n"));
  while (qt < kCampos) {
    // The fifteenth field takes the rest of the line, tabs included. For example, "a\t\tb" gives
    // fields "a", "" and "b", with qt 3.
    const size_t tab = qt + 1 < kCampos ? resto.find('\t') : std::string_view::npos;
    campos[++qt] = resto.substr(0, tab);
    if (tab == std::string_view::npos) break;
    resto.remove_prefix(tab + 1);
  }
  // A token whose field is beyond qt is not set.
  auto poe = [&](int token, size_t campo) {
    if (campo <= qt) post.SetToken(token, campos[campo]);
  };
  poe(164, 14);
  poe(122, 1);
  poe(169, 13);
  poe(33, 3);

  InsereEvento(kModComAlertas, post.Monta(kCodigoBaseInvalida));
  Log().Grava(3, "[%s][%s] Fim.", kClasse, kOperacao);
}

void CTrataConfirmacao::GeraAlertaSatelite(int codigo) {
  Log().Grava(3, "[%s][GeraAlertaSatelite] %d Inicio.", kClasse, codigo);
  CPost post;
  post.SetTokenInt(4, 0);
  char texto[16];
  // The code becomes two upper-case hex digits in token 5; for example, 141 gives "8D".
  std::snprintf(texto, sizeof texto, "%02X", static_cast<unsigned>(codigo));
  post.SetToken(5, texto);
  InsereEvento(kModComAlertas, post.Monta(codigo));
  Log().Grava(3, "[%s][GeraAlertaSatelite] Fim.", kClasse);
}

// ---- Statement corpus --------------------------------------------------------------------

void RegisterConfirmacaoStatements(StatementCorpus& c) {
  // Arguments are sample values for the corpus, in the order of each statement's placeholders.
  c.Add({"CLeEvtControlador.ContaSegmentos", kSqlContaSegmentos, kDbBase, SqlUso::RetLong, {600, 5001, 123456}});
  c.Add({"CLeEvtControlador.NroSeqSegmento", kSqlNroSeqSegmento, kDbBase, SqlUso::RetLong, {600, 5001, 123456}});
  c.Add({"CLeEvtControlador.ApagaSegmentos", kSqlApagaSegmentos, kDbBase, SqlUso::Cmd, {600, 5001, 123456}});
  c.Add({"CLeEvtControlador.ComandoPorNroSeq", kSqlComandoPorNroSeq, kDbBase, SqlUso::Consulta, {600, 17, 123456},
         {}, kColunasComando});
  c.Add({"CLeEvtControlador.ComandoPorIdCC", kSqlComandoPorIdCC, kDbBase, SqlUso::Consulta, {600, 5001, 123456},
         {}, kColunasComando});
  c.Add({"CLeEvtControlador.ParaFila3", kSqlParaFila3, kDbBase, SqlUso::Cmd, {17}});
  c.Add({"CLeEvtControlador.ApagaComando", kSqlApagaComando, kDbBase, SqlUso::Cmd, {17}});
  c.Add({"CLeEvtControlador.ApagaComandoPralto", kSqlApagaComandoPralto, kDbBase, SqlUso::Cmd, {123456}});
  c.Add({"CLeEvtControlador.MessageID", kSqlMessageId, kDbBase, SqlUso::Consulta, {5001}, {}, 1});
}
