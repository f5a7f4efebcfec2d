#pragma once
// CTrataTeleEvento: the handler of a controller message of kind 0x72, one event of one
// tracking unit. It rewrites satellite hybrid reports (medium 3) into the
// second-generation unit layout, records vehicles the matrix does not know, has the
// decoders build the post, hands the post to the reader's event writer once for every
// ModCom this base serves, releases commands held back for the vehicle and clears a
// pending remote operation.
//
// It works only through what the reader lends it (AmbienteLeitor) and runs on the
// reader's thread. The synchronism reader's handler (ambiente.sincronismo) does not
// record unknown vehicles and refuses second-generation binaries below 25 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/events/ajusta_hibrido.h"
#include "gateway/events/ambiente_leitor.h"
#include "gateway/events/decoder_store_sql.h"
#include "gateway/events/raster_evt.h"
#include "gateway/events/raster_evt2.h"

class StatementCorpus;

// The statements of the handler.
inline constexpr const char* kSqlContaVeiculoDesconhecido =
    "select count(*) from tVeiculoDesconhecido (nolock) where idVeiculo=%d";
inline constexpr const char* kSqlInsereVeiculoDesconhecido =
    "insert into tVeiculoDesconhecido (dhEntrada,idVeiculo) values (GETDATE(),%d)";
inline constexpr const char* kSqlLiberaFila3 = "update tPost set Fila=0 where Fila=3 and idVeic = %d";
inline constexpr const char* kSqlApagaComandoPralto = "delete from tComandoPralto where idVeiculo=%ld";

// Model of the vehicles whose queue-3 commands an event releases.
inline constexpr int kRastreadorFila3 = 454;

class CTrataTeleEvento {
 public:
  // Bytes of a hybrid report from offset 19 of the controller message, and the smallest
  // controller message that carries one whole.
  static constexpr size_t kTamanhoHibrido = CAjustaHibrido::kTamanhoHibrido;
  static constexpr size_t kMinimoMensagemHibrida = CAjustaHibrido::kMinimoMensagemHibrida;

  explicit CTrataTeleEvento(AmbienteLeitor& ambiente);
  virtual ~CTrataTeleEvento();
  CTrataTeleEvento(const CTrataTeleEvento&) = delete;
  CTrataTeleEvento& operator=(const CTrataTeleEvento&) = delete;

  // Handles one unescaped controller message of kind 0x72 of `tamanho` bytes. A message
  // shorter than its layout needs is refused (logged, no post); nothing is read beyond
  // its end.
  void GeraTeleEvento(const uint8_t* mensagem, size_t tamanho);

  // Hands `post` to the writer's control tables for `modcom` ("ModCom%2.2d").
  void InsereEvento(const char* modcom, const char* post);

  // Rewrites the hybrid report in `mensagem` (at least kMinimoMensagemHibrida bytes,
  // `tamanho` of them writable) in place into a second-generation unit binary at offset
  // 19 and writes the vehicle number at offset 6. Returns 0, or -1 when the event is to
  // be ignored (too short, or a Tolvenic report of class 0 for another base).
  int AjustaRasterHibrido(uint8_t* mensagem, size_t tamanho, DadosHibrido& dados) {
    return hibrido_.AjustaRasterHibrido(mensagem, tamanho, dados);
  }

  // Event time of a hybrid report, seconds since 1970: the unit's time of day (`a`,
  // minutes on a 12-hour clock, for position events 0 and 1; `b`, minutes, for the
  // others) placed on the earth station's date, or on the day before when it lies after
  // the station's time plus the tolerance; the station's time when the unit sent none.
  // Read as local time in the platform's time zone.
  int64_t HoraHibrido(int evento, int ano, int mes, int dia, int hora, int minuto, int segundo, int a, int b) {
    return hibrido_.HoraHibrido(evento, ano, mes, dia, hora, minuto, segundo, a, b);
  }

  // Vehicle number of the satellite transceiver `texto` (decimal), 0 when unknown.
  int32_t LeXMLTerminalID(const char* texto) { return hibrido_.LeXMLTerminalID(texto); }

  // The decoders (their token tables show the last decode).
  const CRasterEvt& PrimeiraGeracao() const { return primeira_; }
  const CRasterEvt2& SegundaGeracao() const { return segunda_; }

 private:
  AmbienteLeitor& ambiente_;
  CSqlDecoderStore armazem_;
  CRasterEvt primeira_;
  CRasterEvt2 segunda_;
  CAjustaHibrido hibrido_;
  std::vector<uint8_t> copia_;  // the handler's copy of a hybrid report being rewritten
};

// The handler's statement templates, for the statement corpus.
void RegisterTeleEventStatements(StatementCorpus& corpus);
