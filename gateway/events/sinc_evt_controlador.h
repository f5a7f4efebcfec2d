#pragma once
// The synchronism reader: every 10 s it drains the event table of the previous half-day
// (tEvt01 from 16:00, tEvt02 before), handing each row to the same handlers as the
// normal readers, and then empties that table and restarts its tNroSeq marks, so that
// the table is clean when the controller writes into it again.
//
// It reads, for each readers' partition, the rows above that partition's mark: what a
// reader had not reached when the half-day changed is handled here, whichever reader
// lagged. It checks no processing gate between rows, writes no crash marks and moves no
// mark; the table is emptied only once every row was read.
#include <cstdint>
#include <string>

#include "gateway/events/le_evt_controlador.h"

inline constexpr const char* kSqlMaxNroSeq = "Select max(NroSeq) from tNroSeq where idTabela=%d";
// Columns in the order of the cursor record: idMsg, Tam, StrRet.
inline constexpr const char* kSqlLeEventosSinc =
    "Select NrSeq as idMsg, Len(RTrim(Cast(Post As VarChar(5120)))) as Tam, "
    "RTrim(Cast(Post As VarChar(5120))) as StrRet From tEvt0%d "
    " Where (NrSeq > %d) and (NrSeq -((NrSeq / 10) * 10) in (%s)) order by NrSeq";
inline constexpr const char* kSqlZeraCopiaTabelas = "exec spZeraCopiaTabelas %d";
inline constexpr const char* kSqlZeraSequencia = "exec spZeraSequencia %d";
inline constexpr const char* kSqlTruncaEventos = "truncate table tEvt0%d";

class CSincEvtControlador : public CLeitorControlador {
 public:
  // Reads [Config] ToleranciaLES (default 5) of BMorvanta.ini.
  CSincEvtControlador(CSQL& base, const RecursosLeitor& recursos);
  ~CSincEvtControlador() override;

  // One pass over the table of the previous half-day; empties it afterwards when it held
  // rows or marks (RenomeiaTabelas, read now, chooses how).
  void LerTeleEventos() override;

  // Opens the rows of table `tabela` above `nro_seq` whose last digit is in `digitos`;
  // 0 when they are open, 1 when they could not be opened.
  int qrReadBuffer(int tabela, int32_t nro_seq, const char* digitos);

  // Empties table `tabela` and restarts its marks: "exec spZeraCopiaTabelas" when
  // [Config] RenomeiaTabelas is not 0, otherwise "exec spZeraSequencia" and "truncate
  // table".
  void ZeraTodasSequencias(int tabela);

  // Rows read by the last pass.
  int32_t Tratadas() const { return tratadas_; }

 private:
  // Reads the rows of one partition; false when a row could not be read.
  bool LeParticao(int tabela, const char* digitos);

  const int32_t leitores_;
  int32_t tratadas_ = 0;
};

// The thread body of the synchronism reader: opens its connections and every 10 s (the
// first pass 10 s after the start), after waiting for the processing gate, runs a pass;
// ends when the stop event is set. Returns 0.
int SincControlador(const RecursosLeitor& recursos);
