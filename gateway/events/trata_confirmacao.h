#pragma once
// CTrataConfirmacao: the handlers of what the controller reports about the commands the
// gateway queued for it and about its links:
//  - a command delivered and confirmed (kind 0x74, and 0x71 with a confirming status),
//  - a command discarded (0x75),
//  - the progress of a data call (0x80),
//  - a report naming an invalid base (0x82),
//  - an alert on a satellite link (0x83 to 0x87).
// Each handler finds the command concerned in tPost (directly by its controller number,
// or through the segment rows of tComandoSegmentado), cleans up the queue, and answers
// the module that issued the command with a post built from the command's own post.
//
// It works only through what the reader lends it (AmbienteLeitor) and runs on the
// reader's thread. Every message is the unescaped controller message with its length;
// a message shorter than its kind's layout is refused (logged, nothing done) and nothing
// is read beyond its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gateway/events/ambiente_leitor.h"

class CPost;
class StatementCorpus;

// The look-ups of a confirmed command. The blanks and tabs inside the two command
// queries are part of their text.
inline constexpr const char* kSqlContaSegmentos =
    "Select count(*) From tComandoSegmentado Where (idBase=%d) And (idMsgCC=%d) And (idVeiculo = %d)";
inline constexpr const char* kSqlNroSeqSegmento =
    "Select Top 1 NroSeq From tComandoSegmentado Where (idBase=%d) And (idMsgCC=%d) And (idVeiculo = %d)";
inline constexpr const char* kSqlApagaSegmentos =
    "delete From tComandoSegmentado Where (idBase=%d) And (idMsgCC=%d) And (idVeiculo = %d)";
inline constexpr const char* kSqlComandoPorNroSeq =
    "Select Top 1 NroSeq, isnull(Fone, ''),isnull(Operadora, ''),isnull(CmdCsd\t , ''),isnull(DDD, ''),Comunic,"
    "isnull(idCC, ''),isnull(TipoCel, ''),isnull(CStation, ''),isnull(Password, ''),isnull(DAddress, ''),"
    "\tisnull(TerminalID, ''),isnull(TCentral, ''),Post, Tamanho From tPost Where (idBase=%d) And (NroSeq=%d) "
    "And (idVeic = %d)";
inline constexpr const char* kSqlComandoPorIdCC =
    "Select Top 1 NroSeq, isnull(Fone, ''),isnull(Operadora, ''),isnull(CmdCsd\t , ''),isnull(DDD, ''),Comunic,"
    "isnull(idCC, ''),isnull(TipoCel, ''),isnull(CStation, ''),isnull(Password, ''),isnull(DAddress, ''),"
    "\tisnull(TerminalID, ''),isnull(TCentral, ''),Post, Tamanho From tPost Where (idBase=%d) And (TipoPost='C') "
    "And (idCC=%d) And (idVeic = %d)";
// Queue changes of a confirmed or discarded command.
inline constexpr const char* kSqlParaFila3 = "update tPost set Fila=3 where NroSeq=%d";
inline constexpr const char* kSqlApagaComando = "delete from tpost where NroSeq=%d";
// The satellite message identifier of a command, newest first.
inline constexpr const char* kSqlMessageId =
    "select mi from tMensagemSatelite where idMsg=%d order by ReceivedTime desc";

// Alert codes of the link-alert kinds 0x83 to 0x87.
inline constexpr int kAlertaTolvenicConexao = 214;
inline constexpr int kAlertaTolvenicLogin = 215;
inline constexpr int kAlertaSkywaveConexao = 216;
inline constexpr int kAlertaSkywaveAutenticacao = 217;
inline constexpr int kAlertaIridiumConexao = 224;

class CTrataConfirmacao {
 public:
  // Room of a command text, terminating zero included: a longer post is cut.
  static constexpr size_t kTamTextoComando = 256000;

  // Smallest message of each kind (its layout's last field included).
  static constexpr size_t kMinimoConfirmacao = 45;   // 0x71, 0x74: through the value at 43
  static constexpr size_t kMinimoDescarte = 18;      // 0x75: through the status at 17
  static constexpr size_t kMinimoCallProgress = 11;  // 0x80: through the medium at 10
  static constexpr size_t kMinimoBaseInvalida = 18;  // 0x82: through the status at 17

  explicit CTrataConfirmacao(AmbienteLeitor& ambiente);
  virtual ~CTrataConfirmacao();
  CTrataConfirmacao(const CTrataConfirmacao&) = delete;
  CTrataConfirmacao& operator=(const CTrataConfirmacao&) = delete;

  // Whether a message of kind 0x71 with this status (byte 17) is a confirmation, to be
  // handled as kind 0x74: 0, 1, 17, 18, 33, 34 and 35.
  static bool StatusConfirma(uint8_t status);

  // Kind 0x74 (and 0x71 with a confirming status): removes the command from the queue
  // (a vehicle of model 454 with a non-zero status parks it in queue 3 instead), clears
  // a pending remote operation of the vehicle when the status is not 0, and answers
  // with code 0x81.
  void GeraConfTeleComando(const uint8_t* mensagem, size_t tamanho);
  // Kind 0x75: removes the command from the queue and answers with code 0x81.
  void GeraConfDescarte(const uint8_t* mensagem, size_t tamanho);
  // Kind 0x80: answers with code 0x8C; the queue is not touched. `meio` is the medium
  // the reader read at offset 10.
  void GeraCallProgress(const uint8_t* mensagem, size_t tamanho, uint8_t meio);
  // Kind 0x82: a post of code 0x8D for ModCom01 from the report's fields.
  void GeraBaseInvalida(const uint8_t* mensagem, size_t tamanho);
  // Kinds 0x83 to 0x87 (codes 214, 215, 216, 217, 224): a header-only post of the code
  // for ModCom01.
  void GeraAlertaSatelite(int codigo);

  // The command text (twelve header lines and the post) of the command that `id_msg_cc`
  // of `veiculo` refers to, into `texto` (replacing it). Without `nova_tentativa` a
  // segment row of that controller number names the command by its NroSeq (the
  // segment row is deleted first when `apaga_segmentos`); otherwise, or when that gives
  // nothing, the command is the one queued with idCC = `id_msg_cc`. `nro_seq` and
  // `tamanho` receive the row's NroSeq and Tamanho. Returns the text's length, 0 when no
  // command was found (`texto` then empty).
  size_t LeTelecomando(std::string& texto, int32_t& nro_seq, int32_t veiculo, int32_t id_msg_cc,
                       bool nova_tentativa, bool apaga_segmentos, int32_t& tamanho);

 private:
  // What the handlers need of a command found by LeTelecomando.
  struct Comando {
    int32_t veiculo = 0;    // of the message
    int32_t id_msg_cc = 0;  // of the message
    std::string texto;
    size_t inicio_post = 0;  // where the post starts in `texto`
    int32_t nro_seq = 0;
    int32_t tamanho = 0;
    std::string_view Post() const { return std::string_view(texto).substr(inicio_post); }
  };

  // The opening of the handlers of a command: logs the start of `operacao`, refuses a
  // message shorter than `minimo`, reads its controller number and vehicle, and looks
  // the command up without, then with the retry flag, logging `sem_comando` after the
  // first miss and "Erro 1." (both prefixed by the operation) after the second. False
  // when the message was refused or neither look-up found the command.
  bool ComandoDaMensagem(const char* operacao, const char* sem_comando, const uint8_t* mensagem, size_t tamanho,
                         size_t minimo, bool apaga_segmentos, Comando& comando);
  // The closing of a handler: the answer post built with `codigo`, handed to the
  // module named by its token 2, and the end of `operacao` logged.
  void RespondeAoModulo(const char* operacao, CPost& post, long codigo);
  bool LeComando(int32_t veiculo, int32_t id_msg_cc, bool nova_tentativa, bool apaga_segmentos, Comando& comando);
  // The first `mi` of the command's satellite message identifiers, "0" when none.
  std::string LeMessageId(int32_t id_msg_cc);
  // The vehicle's model (Rastreador) in the matrix, 0 when it is not there.
  int32_t ModeloDoVeiculo(int32_t veiculo) const;
  // Hands a finished post to the writer's control tables.
  void InsereEvento(const std::string& modcom, const std::string& post);

  AmbienteLeitor& ambiente_;
};

// The handlers' statement templates, for the statement corpus.
void RegisterConfirmacaoStatements(StatementCorpus& corpus);
