/*
 * Drains the previous half-day's event table in one pass per call. LerTeleEventos picks the table
 * and reads its highest mark, then runs LeParticao once per readers' partition; each partition
 * reads its own mark, opens the rows above it through qrReadBuffer and hands each unescaped row to
 * Despacha. tratadas_ counts rows across all partitions of the pass, and together with the highest
 * mark it decides whether there is anything to empty. The table is emptied through
 * ZeraTodasSequencias only when every partition read to its end. SincControlador runs this as a
 * thread body.
 */
#include "gateway/events/sinc_evt_controlador.h"

#include <cstdio>

#include "common/clock.h"
#include "common/log.h"
#include "common/profile.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/raster_comum.h"

namespace {

constexpr const char* kClasse = "CSincEvtControlador";
constexpr const char* kFmtMetodo = "[%s] [%s] %s";
// Milliseconds between passes, handed to RodaLeitor.
constexpr uint32_t kIntervaloSincMs = 10000;

}  // namespace

CSincEvtControlador::CSincEvtControlador(CSQL& base, const RecursosLeitor& recursos)
    : CLeitorControlador(kClasse, base, recursos, true), leitores_(recursos.leitores) {}

CSincEvtControlador::~CSincEvtControlador() = default;

int CSincEvtControlador::qrReadBuffer(int tabela, int32_t nro_seq, const char* digitos) {
  Log().Grava(3, kFmtMetodo, classe_, "qrReadBuffer", "INICIO");
  char consulta[512];
  // Opens rows of tEvt0<tabela> with NrSeq above nro_seq whose last decimal digit is one of
  // `digitos`. For example, nro_seq 500 with digits 3 and 7 yields 503, 507, 513 and so on, in
  // NrSeq order.
  std::snprintf(consulta, sizeof consulta, kSqlLeEventosSinc, tabela, nro_seq, digitos);
  return AbreCursor(consulta);
}

bool CSincEvtControlador::LeParticao(int tabela, const char* digitos) {
  char cmd[128];
  // The partition's mark is looked up with only the first digit of its list.
  std::snprintf(cmd, sizeof cmd, kSqlLeNroSeq, tabela, digitos[0]);
  const int32_t nro_seq = base_.ExecSqlRetLong(cmd);
  if (qrReadBuffer(tabela, nro_seq, digitos) != 0) return false;
  int32_t nr_seq = 0;
  for (;;) {
    const size_t len = ReadNextBuffer(nr_seq, Buffer());
    // A zero length is not a row to dispatch. UltimaFalta then tells apart the end of the rows
    // (partition done), a read failure (partition incomplete, so the table is kept), and a row
    // with no usable content, which is counted and skipped.
    if (len == 0) {
      switch (UltimaFalta()) {
        case SemMensagem::FimDasLinhas:
          return true;
        case SemMensagem::Falha:
          return false;
        case SemMensagem::LinhaVazia:
        case SemMensagem::HexInvalido:
          // Nothing to hand on; the row goes with the table like the others.
          ++tratadas_;
          continue;
      }
    }
    // Counted before dispatch, so a table holding rows but no marks is still emptied at the end of
    // the pass.
    ++tratadas_;
    const size_t util = Desescapa(len);
    const uint8_t* m = Buffer();
    Log().Grava(5, "[%s][LerTeleEventos] NroSeq=%d", classe_, nr_seq);
    Log().Grava(5, "[%s][LerTeleEventos] Cmd=%x", classe_, m[1]);
    // Byte 1 is the message kind; for tele-events the message number, vehicle and medium are
    // logged from offsets 2, 6 and 10.
    if (m[1] == kTipoTeleEvento) {
      Log().Grava(5, "[%s][LerTeleEventos] Mensagem Recebida Veiculo=%d Mensagem=%d Meio=%d", classe_,
                  LeS32(m + 6), LeS32(m + 2), m[10]);
    }
    Despacha(util);
  }
}

void CSincEvtControlador::LerTeleEventos() {
  IniciaPassagem();
  tratadas_ = 0;
  // One table for the whole pass, even when the half-day changes during it.
  const int tabela = TabelaAnterior(NowSeconds());
  char cmd[128];
  std::snprintf(cmd, sizeof cmd, kSqlMaxNroSeq, tabela);
  // Read before the partitions, so that a table with marks but no rows above them is still
  // emptied.
  const int32_t maximo = base_.ExecSqlRetLong(cmd);

  bool completa = true;
  // Partition count is clamped to 1..kMaxParticoes. For example, leitores_ 0 gives 1 partition,
  // and a larger value than kMaxParticoes gives kMaxParticoes.
  const int32_t particoes = leitores_ < 1 ? 1 : (leitores_ > kMaxParticoes ? kMaxParticoes : leitores_);
  for (int ordem = 0; ordem < particoes; ++ordem) {
    // A failed partition does not stop the later ones; their rows are still handled in this pass.
    if (!LeParticao(tabela, ListaDigitos(particoes, ordem))) completa = false;
  }
  // The cursor is closed once, after all partitions.
  cursor_.Fecha();
  if (!completa) {
    // Rows not read yet stay in the table for the next pass.
    Log().Grava(1, kFmtMetodo, classe_, "LerTeleEventos", "Leitura incompleta: tabela mantida");
    return;
  }
  // With maximo 0 and no rows read, the table is left alone, since there is nothing to reset.
  if (maximo > 0 || tratadas_ > 0) ZeraTodasSequencias(tabela);
}

void CSincEvtControlador::ZeraTodasSequencias(int tabela) {
  char cmd[64];
  // Read on every call, so a change to RenomeiaTabelas takes effect on the next pass.
  if (profile::ReadInt(Ini(kIniBMorvanta), "Config", "RenomeiaTabelas", 0) != 0) {
    std::snprintf(cmd, sizeof cmd, kSqlZeraCopiaTabelas, tabela);
    if (!base_.ExecSqlCmd(cmd)) Log().Grava(1, kFmtMetodo, classe_, "ZeraCopiaTabela", "ERRO");
    return;
  }
  std::snprintf(cmd, sizeof cmd, kSqlZeraSequencia, tabela);
  bool ok = base_.ExecSqlCmd(cmd);
  if (ok) {
    // The table is truncated only after spZeraSequencia succeeded.
    std::snprintf(cmd, sizeof cmd, kSqlTruncaEventos, tabela);
    ok = base_.ExecSqlCmd(cmd);
  }
  if (!ok) Log().Grava(1, kFmtMetodo, classe_, "ZeraTodasSequencias", "ERRO");
}

int SincControlador(const RecursosLeitor& recursos) {
  Log().Grava(5, "pThrCC=%s", kTodosDigitos);
  // Each connection set built by RodaLeitor gets a new reader. `recursos` is captured by
  // reference, so it must outlive the thread body.
  return RodaLeitor("SincControlador", "Sincronismo", kIntervaloSincMs, true, recursos,
                    [&](CSQL& base) -> std::unique_ptr<CLeitorControlador> {
                      return std::make_unique<CSincEvtControlador>(base, recursos);
                    });
}
