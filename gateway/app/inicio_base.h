#pragma once
// Start-up steps of the gateway that work on the databases: the crash recovery from the
// marks of ARQSEQ.ini and the publication of this base's identity in the central
// database. `workdir` is the directory of the INI files (empty: the current directory).
#include <cstdint>
#include <string>

class CSQL;
class StatementCorpus;

inline constexpr const char* kSqlTruncaSegmentados = "truncate table tComandoSegmentado";
// Moves the mark of the reader whose partition holds the invalid event (its table, its
// first digit) up to that event, never back.
inline constexpr const char* kSqlAvancaNroSeq =
    "update tNroSeq set NroSeq=%ld where idTabela=%d and idThread='%c' and NroSeq<%ld";
inline constexpr const char* kSqlLeEventoInvalido =
    "Select NrSeq as idMsg, Len(RTrim(Cast(Post As VarChar(5120)))) as Tam, "
    "RTrim(Cast(Post As VarChar(5120))) as StrRet from tEvt0%d Where (NrSeq = %d)";
inline constexpr const char* kSqlViewEventoInvalido =
    "insert into tView (Versao, Tamanho, Buffer, DHAtualizacao) values (5,0,'Evento Invalido',GetDate())";

// Crash recovery. With T = NrUltSeqTratado and L = NrUltSeqLido: when T is not 0 and L
// equals T, the gateway died twice on event T; the mark in tNroSeq of the reader that
// handles it (the partition of its last digit, for [Config] qtThreadsCC readers, in the
// table of the current half-day) moves up to it, so that reading resumes right after it
// and no other row is skipped or read again; both marks become "0", the event goes to the critical log (when it is still in the
// table of the current half-day) and a tView row records the event. Otherwise T is
// written into NrUltSeqLido, so that a crash on the same event next time is recognised.
// `base` is a connection to dbBase. Returns true when the recovery ran.
bool RecuperaQueda(CSQL& base, const std::string& workdir = "");

// One counter of the identity of this base: the count query, the update and the insert.
struct ContadorIdentidade {
  const char* nome;
  const char* conta;
  const char* atualiza;
  const char* insere;
};

// IDBase, IPExterno, PortaAvancada and Porta, in the order they are published.
extern const ContadorIdentidade kContadoresIdentidade[4];

// Publishes IdBase ([CCom] IdBase), the first download server's address and port
// ([BootLoader] IP and Porta) and the unit link port ([iCom] Port) through `central`, a
// connection to dbQuintaro: each counter is updated when exactly one row holds it and
// inserted otherwise. The address, the only text, has its quotes doubled.
void PublicaIdentidade(CSQL& central, const std::string& workdir = "");

// The start-up statements, for the statement corpus.
void RegisterInicioStatements(StatementCorpus& corpus);
