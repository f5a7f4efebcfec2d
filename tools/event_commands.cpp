/*
 * Decodes one controller tele-event given in hex the way the gateway's readers do. The hex becomes
 * bytes, the link escapes are removed and the kind is checked. A satellite report is rewritten
 * into a second-generation tele-event through CAjustaHibrido, then the message is parsed and
 * passed to DecodificaTeleEvento with first- and second-generation decoders. The base database is
 * reached through BaseSobDemanda, which connects only when a decoder asks; the central database is
 * opened only for hybrid reports. Exit codes are 1 for usage, 2 for a malformed message, 3 for no
 * post, 5 for a database failure, and 0 with the event code and post printed.
 */
#include "tools/event_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "gateway/events/ajusta_hibrido.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/decoder_store_sql.h"
#include "gateway/events/tele_evento.h"
#include "gateway/registry/registro.h"

namespace {

constexpr const char* kUso = "[--now <epoch>] [--known] <hex>";

// The base database as the gateway's readers reach it, connected only when a decode
// needs it (segmented texts, remote-operation errors).
class BaseSobDemanda : public IDecoderStore {
 public:
  // Each override forwards to a CSqlDecoderStore that is built on first use.
  long OperacaoRemotaPendente(long veiculo) override { return Base().OperacaoRemotaPendente(veiculo); }
  void GuardaPrimeiraParte(TextoSegmentado tipo, long veiculo, std::string_view msg,
                           std::string_view hash) override {
    Base().GuardaPrimeiraParte(tipo, veiculo, msg, hash);
  }
  bool LePrimeiraParte(TextoSegmentado tipo, long veiculo, ParteGuardada* parte) override {
    return Base().LePrimeiraParte(tipo, veiculo, parte);
  }
  void ApagaPrimeiraParte(long veiculo) override { Base().ApagaPrimeiraParte(veiculo); }

 private:
  IDecoderStore& Base() {
    if (!store_) {
      const std::string servidor = profile::ReadText(kIniBMorvanta, "Config", "Servidor", "127.0.0.1", 101);
      sql_ = std::make_unique<CSQL>(SqlProgram::Gateway);
      sql_->Conecta(kDbBase, "bMorvanta", "kvt", servidor);
      store_ = std::make_unique<CSqlDecoderStore>(*sql_);
    }
    return *store_;
  }

  // sql_ is declared before store_, so the store built over *sql_ is destroyed before the
  // connection it was given.
  std::unique_ptr<CSQL> sql_;
  std::unique_ptr<CSqlDecoderStore> store_;
};

// Puts a fixed clock in place for the life of the object.
class RelogioFixo {
 public:
  // ManualClock counts milliseconds, so the seconds are scaled: --now 100 gives 100000.
  explicit RelogioFixo(int64_t segundos) : clock_(segundos * 1000) { SetClock(&clock_); }
  // Clears the global clock on destruction, so the object must outlive the decoding that reads it.
  ~RelogioFixo() { SetClock(nullptr); }

 private:
  ManualClock clock_;
};

// A hybrid satellite report rewritten as the gateway's readers do, with the vehicle
// matrix loaded from the central database that BMorvanta.ini names. 0 when `bytes` now
// holds a second-generation tele-event (unit binary size set to the report's) and
// `satelite` the report's values; otherwise the tool's exit code, reported.
int ReescreveHibrido(std::string& bytes, ChamadaTeleEvento& satelite, bool& conhecido) {
  // A report shorter than the minimum is refused before any database connection is made.
  if (bytes.size() < CAjustaHibrido::kMinimoMensagemHibrida) {
    std::fprintf(stderr, "morvanta-tool decode-event: the hybrid report (%zu bytes) is shorter than %zu bytes\n",
                 bytes.size(), CAjustaHibrido::kMinimoMensagemHibrida);
    return 2;
  }
  const std::string servidor = profile::ReadText(kIniBMorvanta, "Config", "ServidorMR", "127.0.0.1", 101);
  CSQL central(SqlProgram::Gateway);
  CMatrizVeiculos matriz(CMatrizVeiculos::CapacidadeConfigurada());
  // Connects to the central database named by [Config] ServidorMR and loads the vehicle matrix;
  // either failure gives exit 5.
  if (!central.Conecta(kDbQuintaro, "muzor", "muzor", servidor) || !MontaMatriz(central, matriz)) {
    std::fprintf(stderr, "morvanta-tool decode-event: the vehicles of the central database could not be read\n");
    return 5;
  }
  CAjustaHibrido ajusta(matriz, profile::ReadInt(kIniBMorvanta, "CCom", "IdBase", 0),
                        profile::ReadInt(kIniBMorvanta, "Config", "ToleranciaLES", 5));
  DadosHibrido d;
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  // A nonzero result means the report yields no post, reported like a decode without a post (exit
  // 3).
  if (ajusta.AjustaRasterHibrido(data, bytes.size(), d) != 0) {
    std::printf("no post\n");
    return 3;
  }
  // Bytes 17 and 18 hold the unit binary size, low byte first; they are set to kTamanhoHibrido.
  data[17] = static_cast<uint8_t>(CAjustaHibrido::kTamanhoHibrido);
  data[18] = static_cast<uint8_t>(CAjustaHibrido::kTamanhoHibrido >> 8);
  PoeDadosHibrido(d, satelite);
  int32_t veiculo = 0;
  // The vehicle number is read from bytes 6 to 9 in host byte order. Its presence in the matrix
  // sets `conhecido`, which replaces any --known.
  std::memcpy(&veiculo, data + 6, sizeof veiculo);
  int copia = 0;
  conhecido = matriz.BuscaVeiculo(veiculo, &copia) >= 0;
  return 0;
}

int Uso(const char* motivo) {
  std::fprintf(stderr, "morvanta-tool decode-event: %s\nusage: decode-event %s\n", motivo, kUso);
  return 1;
}

}  // namespace

int RunDecodeEvent(const ToolArgs& args) {
  bool conhecido = false;
  bool com_hora = false;
  int64_t agora = 0;
  const std::string* hex = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--known") {
      conhecido = true;
    } else if (args[i] == "--now") {
      // A --now in the last position is a usage error.
      if (++i == args.size()) return Uso("--now needs the seconds since 1970");
      char* fim = nullptr;
      errno = 0;
      const long long v = std::strtoll(args[i].c_str(), &fim, 10);
      // Rejects an empty value, trailing characters, an out-of-range value (errno) and negatives,
      // so "12x" and "-5" both fail.
      if (args[i].empty() || *fim != '\0' || errno != 0 || v < 0) return Uso("--now needs the seconds since 1970");
      agora = v;
      com_hora = true;
    } else if (hex == nullptr && !args[i].starts_with("--")) {
      hex = &args[i];
    } else {
      return Uso(("unexpected argument: " + args[i]).c_str());
    }
  }
  if (hex == nullptr) return Uso("the message is missing");

  std::string bytes;
  if (!HexParaMensagem(*hex, bytes)) {
    std::fprintf(stderr, "morvanta-tool decode-event: not hexadecimal: %s\n", hex->c_str());
    return 2;
  }
  // Escapes are removed before the kind check, so every index below refers to unescaped bytes.
  RemoveEscapes(bytes);
  MensagemTeleEvento m;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 2 || data[1] != kTipoTeleEvento) {
    std::fprintf(stderr, "morvanta-tool decode-event: not a tele-event (kind 0x%02X, expected 0x72)\n",
                 bytes.size() < 2 ? 0u : data[1]);
    return 2;
  }
  ChamadaTeleEvento satelite;
  // Byte 10 holds the medium; a satellite report is rewritten in place before parsing.
  if (bytes.size() > 10 && data[10] == kMeioSatelite) {
    if (const int codigo = ReescreveHibrido(bytes, satelite, conhecido); codigo != 0) return codigo;
    // `data` is taken again from `bytes` after the rewrite, so it points at the current buffer.
    data = reinterpret_cast<const uint8_t*>(bytes.data());
  }
  if (!LeMensagemTeleEvento(std::span<const uint8_t>(data, bytes.size()), &m)) {
    std::fprintf(stderr,
                 "morvanta-tool decode-event: the message (%zu bytes) is shorter than its fields and the unit "
                 "binary it announces\n",
                 bytes.size());
    return 2;
  }
  std::unique_ptr<RelogioFixo> relogio;
  // The fixed clock is installed only after parsing and only with --now; otherwise the normal
  // clock is used.
  if (com_hora) relogio = std::make_unique<RelogioFixo>(agora);
  BaseSobDemanda base;
  CRasterEvt primeira;
  CRasterEvt2 segunda(&base);
  const PostTeleEvento r =
      DecodificaTeleEvento(m, conhecido ? m.veiculo : 0, satelite, kMinimoSegundaGeracao, primeira, segunda);
  // A set stop event after decoding is reported as a base-database failure with exit 5, even when
  // a post was produced.
  if (Process().stop_event.IsSet()) {
    std::fprintf(stderr, "morvanta-tool decode-event: the base database failed\n");
    return 5;
  }
  if (r.post == nullptr) {
    std::printf("no post\n");
    return 3;
  }
  std::string post = r.post;
  // The trailing CR LF is dropped, so the post prints as one line.
  if (post.ends_with("\r\n")) post.resize(post.size() - 2);
  std::printf("%ld\n%s\n", r.codigo_evento, post.c_str());
  return 0;
}
