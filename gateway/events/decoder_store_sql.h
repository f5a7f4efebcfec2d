#pragma once
// The decoders' database access over a CSQL connection to dbBase: the pending remote
// operation of a vehicle (tComandoPralto) and the first parts of segmented texts waiting
// in tEvtMacro. Failures follow the CSQL policy (logged, shutdown requested).
#include <string_view>

#include "common/sql/csql.h"
#include "common/sql/statement_corpus.h"
#include "gateway/events/decoder_store.h"

inline constexpr const char* kSqlOperacaoPendente =
    "select top 1 idOperacao from tComandoPralto where idVeiculo=%ld";
inline constexpr const char* kSqlApagaEvtMacro = "delete from tEvtMacro where idVeiculo = %ld";
inline constexpr const char* kSqlGuardaMacro =
    "insert into tEvtMacro (idVeiculo,Msg, Hash) values (%ld,'%s', '%s')";
inline constexpr const char* kSqlGuardaLivre =
    "insert into tEvtMacro (idVeiculo,Msg,Hash) values (%ld,'%s','00000000')";
inline constexpr const char* kSqlLeMacro = "select Msg, RTRIM(Hash) from tEvtMacro where idVeiculo = %ld";
inline constexpr const char* kSqlLeLivre = "select Msg, Hash from tEvtMacro where idVeiculo = %ld";

class CSqlDecoderStore : public IDecoderStore {
 public:
  // The longest text a stored part can hold: a 16-bit length of raw bytes.
  static constexpr size_t kTamMsg = 65536;

  // `sql` is connected to dbBase and outlives the store.
  explicit CSqlDecoderStore(CSQL& sql) : sql_(sql) {}

  long OperacaoRemotaPendente(long veiculo) override;
  void GuardaPrimeiraParte(TextoSegmentado tipo, long veiculo, std::string_view msg,
                           std::string_view hash) override;
  bool LePrimeiraParte(TextoSegmentado tipo, long veiculo, ParteGuardada* parte) override;
  void ApagaPrimeiraParte(long veiculo) override;

 private:
  CSQL& sql_;
};

// The statement templates above, for the statement corpus.
void RegisterEventDecoderStatements(StatementCorpus& corpus);
