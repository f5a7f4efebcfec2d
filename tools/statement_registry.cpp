#include "common/sql/statement_corpus.h"
#include "gateway/app/bmorvanta_app.h"
#include "gateway/events/decoder_store_sql.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/le_evt_controlador.h"
#include "gateway/events/trata_confirmacao.h"
#include "gateway/events/trata_tele_evento.h"
#include "gateway/registry/registro.h"

// Every library's statement templates. A library that issues statements adds the call
// of its registration function here.
void RegisterAllStatements(StatementCorpus& corpus) {
  RegisterCommonStatements(corpus);
  RegisterAppStatements(corpus);
  RegisterEventDecoderStatements(corpus);
  RegisterWriterStatements(corpus);
  RegisterReaderStatements(corpus);
  RegisterConfirmacaoStatements(corpus);
  RegisterTeleEventStatements(corpus);
  RegisterRegistryStatements(corpus);
}
