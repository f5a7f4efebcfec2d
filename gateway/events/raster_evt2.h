#pragma once
// CRasterEvt2: the decoder of second-generation tele-events (bit 7 of the first byte of
// the unit binary clear). It reads the fixed part of the unit binary (versions 0 to 5),
// the payload chosen by the event code (byte 1), fills the token table and formats the
// event post.
//
// Nothing is ever read beyond the unit binary: a binary shorter than the layout of its
// version and event code needs is refused (logged, no post). The flag bytes that the
// fixed part of versions 0 to 2 reads just past its own end (bytes 26 to 28) read as 0
// when the binary ends before them, as in the reader's zeroed buffer.
//
// Unit event codes 0x30, 0x31 and 0x33 carry only the fixed part: they are posted as a
// position report (message code 145) with the unit's event code as the sub-code (event
// codes 145048, 145049 and 145051), so the position reaches the central and the event
// writer can still tell them apart.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gateway/events/decoder_store.h"
#include "gateway/events/post_cc.h"
#include "gateway/events/raster_comum.h"

// The values the event handler passes with each second-generation unit binary.
struct ChamadaTeleEvento {
  int32_t veiculo = 0;
  std::string modcom;                // ModCom text (token 3); the handler passes none
  int32_t veiculo_conhecido = 0;     // 0 when the vehicle is not in the matrix
  int meio = 0;                      // 0 data call, 1 SMS, 2 TCP/IP, 3 satellite
  int operadora = 0;                 // carrier
  uint32_t endereco_ou_hora = 0;     // call time (medium 0) or IPv4 address (medium 2)
  int32_t mensagem = 0;              // controller message number (token 131)
  int resultado_ajuste = 0;          // token 214
  int terminal_nao_encontrado = 0;   // 1: satellite transceiver not in the matrix
  std::string transceiver;           // token 215
  std::string message_id;            // token 222
  std::string data_hora_les;         // "yyyymmddhhmmss", or empty
  int intervalo = 0;                 // token 225
  int duplicado = 0;                 // token 226
  uint16_t extra = 0;                // token 177 (TCP/IP)
  uint16_t modelo = 0;               // token 230 (TCP/IP)
};

class CRasterEvt2 {
 public:
  // `store` gives the database access of the segmented texts and of remote-operation
  // errors (nullptr: no database; a first part then cannot be kept and is refused).
  // Settings come from BMorvanta.ini in `workdir` (empty: the current directory).
  explicit CRasterEvt2(IDecoderStore* store = nullptr, std::string workdir = "");
  virtual ~CRasterEvt2();
  CRasterEvt2(const CRasterEvt2&) = delete;
  CRasterEvt2& operator=(const CRasterEvt2&) = delete;

  // Decodes `size` bytes of unit binary. Returns the post text (valid until the next
  // call), or nullptr when no post is to be sent. `codigo_evento` receives message code
  // x 1000 + sub-code, `operacao_remota` the remote-operation identifier (0 when none).
  const char* Bin2Post(const ChamadaTeleEvento& chamada, const uint8_t* bin, size_t size, long* codigo_evento,
                       long* operacao_remota);

  // The token table of the last decode.
  const CPostCC& tokens() const { return tokens_; }
  CPostCC& tokens() { return tokens_; }
  const ConfigDecodificador& config() const { return config_; }

  // Checks version, longitude and event time of a binary that did not come over the
  // satellite medium. `size` must cover the fixed part.
  static bool VerificaEvento(const uint8_t* bin, size_t size, int32_t veiculo);

  // Bytes of the fixed part of a version.
  static size_t TamanhoParteFixa(int versao) { return versao == 1 ? 26 : versao == 4 ? 23 : 28; }

 private:
  enum class Estado { Erro, Guardado, Post };
  struct Resultado {
    Estado estado = Estado::Erro;
    long tamanho = 0;  // payload bytes, counted into token 252
    long codigo = 0;   // message code
    long subcodigo = 0;
  };

  Resultado Despacha(uint8_t comando);
  void LeParteFixa();
  // True when the payload has at least `n` bytes; else logs the shortage.
  bool Precisa(const char* operacao, size_t n) const;

  Resultado SemPayload(long codigo, long subcodigo = 0);
  Resultado Evento26();
  Resultado Evento27();
  Resultado Evento28();
  Resultado Evento2A();
  Resultado MensagemLivre();
  Resultado Evento2C();
  Resultado ConfOperRemota();
  Resultado MensagemFormatada();
  Resultado Evento2F();
  Resultado Evento32();
  Resultado Evento34();
  Resultado Telemetria();
  Resultado EventoPersonalizado();
  Resultado MacroTarvo();
  Resultado MsgLivreTarvo();
  Resultado MsgBinariaTarvo();
  // The segment handling shared by the three segmented texts. `texto` is this part;
  // on return it is the whole text (flag 2) unless the part was stored (Guardado).
  Estado JuntaPartes(TextoSegmentado tipo, int flag, std::string& texto, std::string* hash);
  Resultado TextoLivreOuBinario(int flag, size_t tamanho, std::string texto, long codigo);

  // Payload bytes (offsets from the payload start; callers check the size first).
  const uint8_t* Payload() const { return bin_ + pos_; }
  size_t TamanhoPayload() const { return size_ - pos_; }
  // A byte of the binary, 0 beyond its end.
  uint8_t Byte(size_t offset) const { return offset < size_ ? bin_[offset] : 0; }

  IDecoderStore* store_;
  ConfigDecodificador config_;
  CPostCC tokens_;
  std::string post_;

  // The decode in progress.
  const ChamadaTeleEvento* chamada_ = nullptr;
  const uint8_t* bin_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;  // read offset: the payload start
  long operacao_remota_ = 0;
};
