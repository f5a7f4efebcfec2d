#pragma once
// Tele-command selection and encoding: for a parsed command (CPostCC tokens and header
// record) and the vehicle's tracker model, firmware version and console type, chooses
// the generator of CRasterCmd by command code (token 5, hexadecimal), runs it with the
// post values its row names, and works out the delivery state the command writer sends
// with: the satellite-path flag S, the central flag byte V, the delivery means M, the
// code reported to the controller, the means word, the segment count, the second
// message and the download-server data set. Then the list of controller messages the
// writer queues, segments included.
//
// Nothing here touches the database; the writer adds the queue, the segment and
// remote-operation rows, and the data-set pieces.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/commands/controller_record.h"
#include "gateway/commands/raster_cmd.h"
#include "gateway/events/post_cc.h"

// What the vehicle matrix tells about the vehicle of a command (zero and empty when the
// vehicle is not in the matrix).
struct DadosVeiculo {
  int32_t modelo = 0;        // Rastreador
  std::string versao;        // Versao, the firmware version text
  int32_t tipo_console = 0;  // TipoConsole
};

// Conditions of the selection rows, tried in the table's order for a code.
enum class CondicaoSelecao {
  Sempre,
  Modelo5400,
  Console5,
  ListasServidor2,  // download-capable for lists and token 170 = 1
  Listas,           // download-capable for lists
  TextosServidor2,  // download-capable for texts and macros and token 170 = 1
  Textos,           // download-capable for texts and macros
  Servidor2,        // token 170 = 1
};

// Effects of a selection row on the delivery state.
enum EfeitoSelecao : unsigned {
  kZeraS = 1u << 0,          // S = 0
  kSegmenta = 1u << 1,       // segment count from the message length
  kServidor1 = 1u << 2,      // data set for the first download server
  kServidor2 = 1u << 3,      // data set for the second download server
  kRegraTextoS = 1u << 4,    // S kept only for the models and versions that take it
  kMeioTexto70 = 1u << 5,    // means word bits 10-12 cleared for texts over 70 characters
  kVIgualX = 1u << 6,        // V = X on the satellite path
  kVIgual2 = 1u << 7,        // V = 2 on the satellite path
};

struct EstadoSelecao;

struct RegraSelecao {
  const char* codigos;  // "47,63,82-84": the codes of the row
  CondicaoSelecao condicao;
  const char* gerador;  // the generator the row runs (its name)
  unsigned efeitos;
  void (*gera)(EstadoSelecao&);
};

// Every row, in the order they are tried.
std::span<const RegraSelecao> TabelaSelecao();
// The row chosen for a code, or nullptr for a code without a row (an empty message).
// `t170` is token 170 as an integer.
const RegraSelecao* SelecionaRegra(long codigo, const DadosVeiculo& veiculo, long t170);

// Download-capable models for lists (codes 48, 49, 50): 4454, 4464, 4484, and 1450,
// 1454, 1460, 1480 with a version from "5.00" up to (not including) "6.00".
bool BaixaListas(const DadosVeiculo& v);
// The same for texts and macros (codes 71, 92): also model 454.
bool BaixaTextos(const DadosVeiculo& v);
// Whether a text command keeps S: model 1480 with a version from "4.02." up to (not
// including) "4.50." or above "4.51.a", and models 1484 and 4484.
bool MantemSTexto(const DadosVeiculo& v);

// Smallest integer not below (L - 2) / 198; 0 for messages of 2 bytes or fewer.
int ContaSegmentos(size_t tamanho);

struct ComandoCodificado {
  long codigo = -1;            // token 5
  long codigo_informado = -1;  // the code the controller is told
  const char* gerador = "";    // the row's generator, "" when the code has none
  int32_t id_cc = 0;           // controller number of the first message
  int32_t veiculo = 0;         // token 33
  int32_t operacao = -1;       // token 101, the remote-operation number
  std::vector<uint8_t> mensagem;
  std::vector<uint8_t> segunda;  // second message of long texts, empty when none
  int segmentos = 0;             // T
  bool satelite = false;         // the satellite marker
  int gprs = 0;
  int x = 0;
  int s = 0;
  uint8_t v = 255;
  uint8_t m = 0;                 // delivery means
  uint16_t meio = 0;             // means word as sent (bits 10-12 cleared when segmented)
  int servidor = 0;              // 1 or 2: the row hands a data set to that download server
                                 // (empty when the generator could not build it)
  std::vector<uint8_t> dados;    // that data set
  size_t tamanho = 0;            // both messages' lengths, written to tPost.Tamanho
};

// Encodes the command in `post` (already parsed from its command text) for the vehicle.
// `permite_desativa_gprs` is [Config] PermiteDesativaGPRS. Logs as the writer does.
ComandoCodificado CodificaComando(const CPostCC& post, const DadosVeiculo& veiculo, CRasterCmd& raster,
                                  int permite_desativa_gprs);

// One controller message the writer queues.
struct EnvioControlador {
  int32_t id_msg_cc = 0;
  std::vector<uint8_t> mensagem;
  bool segmento = false;  // recorded in tComandoSegmentado
};

// The messages of an encoded command, in order: the segments (T not 0), or the message
// and, when there is one and no download server is involved, the second message with
// the next controller number.
std::vector<EnvioControlador> PlanoEnvio(const ComandoCodificado& c);

// The segments of a message: segment s (1..T) is the two header bytes and the next at
// most 198 bytes; with T above 1, bit 0 of byte 0 marks the first segment and bit 7 of
// byte 1 the last (both cleared on the others).
std::vector<std::vector<uint8_t>> Segmenta(std::span<const uint8_t> mensagem, int segmentos);

// What the controller record of one queued message carries: the header record's
// delivery fields, the encoded command's delivery values and the message. The views
// point into `h` and `e`. `id_base` is [CCom] IdBase.
controlador::DadosRegistro DadosDoEnvio(const CabecalhoComando& h, const ComandoCodificado& c,
                                        const EnvioControlador& e, int32_t id_base);
