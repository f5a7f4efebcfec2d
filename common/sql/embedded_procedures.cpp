// The stored procedures of the embedded base database.
//
// Every body receives its arguments already parsed, checks their number and kind, and
// binds each one as a statement parameter. The driver runs a body inside a savepoint and
// rolls it back when the body fails, so a body simply stops at the first error.
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"
#include "common/sql/statement_cache.h"

namespace {

constexpr auto Int = IntArg;
constexpr auto Text = TextArg;

std::string Trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// One call of a procedure: reads its arguments with the conversions the database would
// make (numbers given as text, text given as a number) and runs its statements. The
// first failure is kept in `error`, prefixed with the procedure's name.
class Call {
 public:
  Call(const char* name, sqlite3* db, const std::vector<ProcArg>& args)
      : name_(name), db_(db), args_(args), kept_(ProcedureStatements::For(db)) {}

  const std::vector<ProcArg>& args() const { return args_; }
  sqlite3* db() const { return db_; }

  ProcResult Failure() const { return ProcResult::Fail(error_); }

  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = std::string(name_) + ": " + what;
    return false;
  }

  bool ExpectCount(size_t n) {
    if (args_.size() == n) return true;
    return Fail("expects " + std::to_string(n) + " arguments, " + std::to_string(args_.size()) +
                " given");
  }

  bool Integer(size_t i, int64_t* out) {
    const ProcArg& a = args_[i];
    switch (a.kind) {
      case ProcArg::Kind::Integer:
        *out = a.integer;
        return true;
      case ProcArg::Kind::Real:
        if (std::isfinite(a.real) && a.real == std::trunc(a.real) && std::fabs(a.real) < 9.2e18) {
          *out = static_cast<int64_t>(a.real);
          return true;
        }
        break;
      case ProcArg::Kind::Text: {
        const std::string t = Trim(a.text);
        if (!t.empty()) {
          errno = 0;
          char* end = nullptr;
          const long long v = std::strtoll(t.c_str(), &end, 10);
          if (errno == 0 && end == t.c_str() + t.size()) {
            *out = v;
            return true;
          }
        }
        break;
      }
      case ProcArg::Kind::Null:
        return Fail("argument " + std::to_string(i + 1) + " is NULL, a number is required");
    }
    return Fail("argument " + std::to_string(i + 1) + " is not an integer");
  }

  bool String(size_t i, std::string* out) {
    const ProcArg& a = args_[i];
    switch (a.kind) {
      case ProcArg::Kind::Text:
        *out = a.text;
        return true;
      case ProcArg::Kind::Integer:
        *out = std::to_string(a.integer);
        return true;
      case ProcArg::Kind::Real: {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", a.real);
        *out = text;
        return true;
      }
      case ProcArg::Kind::Null:
        break;
    }
    return Fail("argument " + std::to_string(i + 1) + " is NULL, a text is required");
  }

  // A table set number (1 or 2) given as argument i.
  bool TableSet(size_t i, int64_t* out) {
    if (!Integer(i, out)) return false;
    if (*out == 1 || *out == 2) return true;
    return Fail("table set " + std::to_string(*out) + " does not exist (1 or 2)");
  }

  // Runs a statement that returns no rows.
  bool Exec(const std::string& sql, std::initializer_list<ProcArg> binds) {
    sqlite3_stmt* stmt = Prepare(sql, binds);
    if (stmt == nullptr) return false;
    const int rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) Fail(sqlite3_errmsg(db_));
    Release(sql, stmt);
    return ok;
  }

  // Runs a query for one integer: `found` tells whether a row with a non-NULL value came.
  bool QueryInt(const std::string& sql, std::initializer_list<ProcArg> binds, int64_t* out,
                bool* found) {
    *found = false;
    sqlite3_stmt* stmt = Prepare(sql, binds);
    if (stmt == nullptr) return false;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
      *out = sqlite3_column_int64(stmt, 0);
      *found = true;
    }
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) Fail(sqlite3_errmsg(db_));
    Release(sql, stmt);
    return ok;
  }

  bool EnsurePostTables(const std::string& suffix) {
    std::string why;
    if (::EnsurePostTables(db_, suffix, &why)) return true;
    return Fail(why);
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql, std::initializer_list<ProcArg> binds) {
    sqlite3_stmt* stmt = nullptr;
    int rc = SQLITE_OK;
    if (kept_ != nullptr) {
      stmt = kept_->TakeOrPrepare(db_, sql, &rc);
    } else {
      rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    }
    if (rc != SQLITE_OK) {
      Fail(sqlite3_errmsg(db_));
      sqlite3_finalize(stmt);
      return nullptr;
    }
    int index = 1;
    for (const ProcArg& b : binds) {
      rc = SQLITE_OK;
      switch (b.kind) {
        case ProcArg::Kind::Null:
          rc = sqlite3_bind_null(stmt, index);
          break;
        case ProcArg::Kind::Integer:
          rc = sqlite3_bind_int64(stmt, index, b.integer);
          break;
        case ProcArg::Kind::Real:
          rc = sqlite3_bind_double(stmt, index, b.real);
          break;
        case ProcArg::Kind::Text:
          rc = sqlite3_bind_text64(stmt, index, b.text.data(), b.text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
          break;
      }
      if (rc != SQLITE_OK) {
        Fail(sqlite3_errmsg(db_));
        Release(sql, stmt);
        return nullptr;
      }
      ++index;
    }
    return stmt;
  }

  // Done with a statement of Prepare: back to the connection's statements when it keeps
  // them (the statement's error, if any, has been read by then).
  void Release(const std::string& sql, sqlite3_stmt* stmt) {
    if (kept_ != nullptr) {
      kept_->Return(sql, stmt);
    } else {
      sqlite3_finalize(stmt);
    }
  }

  const char* name_;
  sqlite3* db_;
  const std::vector<ProcArg>& args_;
  StatementCache* kept_;  // the connection's kept statements, or none
  std::string error_;
};

// The two-digit form of a table set number.
std::string SetSuffix(int64_t set) { return set == 1 ? "01" : "02"; }

// The batch procedures take the base number and then triples; callers always send 20.
constexpr size_t kBatchTriples = 20;

bool ExpectBatch(Call& call) {
  const size_t n = call.args().size();
  if (n >= 1 && (n - 1) % 3 == 0 && (n - 1) / 3 <= kBatchTriples) return true;
  return call.Fail("expects the base number and up to " + std::to_string(kBatchTriples) +
                   " triples, " + std::to_string(n) + " arguments given");
}

// ---- The command queue ----------------------------------------------------------------

// spCCInserePost idBase, idCC, tipo, frame, idVeiculo, comando: queues a framed record for
// the controller program.
ProcResult SpCCInserePost(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spCCInserePost", db, args);
  int64_t base = 0, id_cc = 0, vehicle = 0, command = 0;
  std::string kind, frame;
  if (!call.ExpectCount(6) || !call.Integer(0, &base) || !call.Integer(1, &id_cc) ||
      !call.String(2, &kind) || !call.String(3, &frame) || !call.Integer(4, &vehicle) ||
      !call.Integer(5, &command)) {
    return call.Failure();
  }
  if (!call.Exec("INSERT INTO tFilaControlador (idBase, idCC, Tipo, Frame, idVeiculo, CodComando, "
                 "DHEntrada, Consumido) VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                 {Int(base), Int(id_cc), Text(kind), Text(frame), Int(vehicle), Int(command),
                  Text(SqlNow())})) {
    return call.Failure();
  }
  return ProcResult::Done();
}

// spcMarcaEmTratamento idBase, NroSeq: the command is taken by the controller command
// writer (Fila 1), which takes it out of the writer's selection of waiting commands.
ProcResult SpcMarcaEmTratamento(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spcMarcaEmTratamento", db, args);
  int64_t base = 0, seq = 0;
  if (!call.ExpectCount(2) || !call.Integer(0, &base) || !call.Integer(1, &seq) ||
      !call.Exec("UPDATE tPost SET Fila = 1, DHUpdate = ? WHERE idBase = ? AND NroSeq = ?",
                 {Text(SqlNow()), Int(base), Int(seq)})) {
    return call.Failure();
  }
  return ProcResult::Done();
}

// ---- Event batches ----------------------------------------------------------------------

// spCCInsere20EvtMR idBase, (ModCom, post, code) x 20: each triple whose code is not -1
// becomes a row of the control post table of its module; the table is created when the
// module has none yet. CodMsg keeps the message code (code / 1000).
ProcResult SpCCInsere20EvtMR(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spCCInsere20EvtMR", db, args);
  int64_t base = 0;
  if (!ExpectBatch(call) || !call.Integer(0, &base)) return call.Failure();
  const int64_t now_ms = CurrentClock().NowMs();
  const std::string now = SqlTimeText(now_ms);
  std::set<std::string> ensured;
  for (size_t i = 1; i + 2 < args.size(); i += 3) {
    std::string modcom, post;
    int64_t code = 0;
    if (!call.Integer(i + 2, &code)) return call.Failure();
    if (code == -1) continue;
    if (!call.String(i, &modcom) || !call.String(i + 1, &post)) return call.Failure();
    const std::string suffix = PostTableSuffix(modcom, now_ms);
    if (suffix.empty()) {
      call.Fail("argument " + std::to_string(i + 1) + " '" + modcom +
                "' is not a module (ModCom and two digits)");
      return call.Failure();
    }
    if (ensured.insert(suffix).second && !call.EnsurePostTables(suffix)) return call.Failure();
    if (!call.Exec("INSERT INTO TEvtPostCtrl" + suffix +
                       " (idBase, ModCom, Post, DHEntrada, CodMsg) VALUES (?, ?, ?, ?, ?)",
                   {Int(base), Text(modcom), Text(post), Text(now), Int(code / 1000)})) {
      return call.Failure();
    }
  }
  return ProcResult::Done();
}

// spCCInsere20EvtRepli idBase, (post, vehicle, code) x 20: each triple whose vehicle is
// not -1 is kept for replication as an event row ('E') of tDupPost.
ProcResult SpCCInsere20EvtRepli(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spCCInsere20EvtRepli", db, args);
  int64_t base = 0;
  if (!ExpectBatch(call) || !call.Integer(0, &base)) return call.Failure();
  const std::string now = SqlNow();
  for (size_t i = 1; i + 2 < args.size(); i += 3) {
    std::string post;
    int64_t vehicle = 0, code = 0;
    if (!call.Integer(i + 1, &vehicle)) return call.Failure();
    if (vehicle == -1) continue;
    if (!call.String(i, &post) || !call.Integer(i + 2, &code) ||
        !call.Exec("INSERT INTO tDupPost (idBase, idVeic, Post, DHEntrada, TipoPost, Comando, "
                   "TipoComando) VALUES (?, ?, ?, ?, 'E', ?, 0)",
                   {Int(base), Int(vehicle), Text(post), Text(now), Int(code / 1000)})) {
      return call.Failure();
    }
  }
  return ProcResult::Done();
}

// ---- Controller event tables ------------------------------------------------------------

bool ResetSequences(Call& call, int64_t table) {
  return call.Exec("UPDATE tNroSeq SET NroSeq = 0 WHERE idTabela = ?", {Int(table)});
}

// spZeraSequencia idTabela: the readers' marks of that table start again from 0.
ProcResult SpZeraSequencia(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spZeraSequencia", db, args);
  int64_t table = 0;
  if (!call.ExpectCount(1) || !call.Integer(0, &table) || !ResetSequences(call, table)) {
    return call.Failure();
  }
  return ProcResult::Done();
}

// spZeraCopiaTabelas idTabela: keeps a copy of the table's rows (replacing the copy of its
// previous period), empties it, restarts its numbering and the readers' marks.
ProcResult SpZeraCopiaTabelas(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spZeraCopiaTabelas", db, args);
  int64_t table = 0;
  if (!call.ExpectCount(1) || !call.TableSet(0, &table)) return call.Failure();
  const std::string name = "tEvt" + SetSuffix(table);
  const std::string schema = BaseSchemaName(db);
  if (!call.Exec("DELETE FROM tEvtHistorico WHERE idTabela = ?", {Int(table)}) ||
      !call.Exec("INSERT INTO tEvtHistorico (idTabela, NrSeq, Post, DHCopia) SELECT ?, NrSeq, "
                 "Post, ? FROM " + name + " ORDER BY NrSeq",
                 {Int(table), Text(SqlNow())}) ||
      !call.Exec("DELETE FROM " + name, {}) ||
      !call.Exec("DELETE FROM \"" + schema + "\".sqlite_sequence WHERE name = ? COLLATE NOCASE",
                 {Text(name)}) ||
      !ResetSequences(call, table)) {
    return call.Failure();
  }
  return ProcResult::Done();
}

// ---- Replicator routing tables ----------------------------------------------------------

// spInsereIPVeic / spInsereIPVeicTC idBase, IP, idVeic, Porta, set: the vehicle's routing
// row (Tipo 1 origin central, 2 destination central) in tIpVeic<set>, and its sequence
// row in tIpVeicSeq<set>. A new sequence row continues from the sequence the other set
// holds for the same vehicle and central, so a rebuild does not restart the count.
ProcResult InsereIPVeic(const char* name, int kind, sqlite3* db, const std::vector<ProcArg>& args) {
  Call call(name, db, args);
  int64_t base = 0, vehicle = 0, port = 0, set = 0;
  std::string ip;
  if (!call.ExpectCount(5) || !call.Integer(0, &base) || !call.String(1, &ip) ||
      !call.Integer(2, &vehicle) || !call.Integer(3, &port) || !call.TableSet(4, &set)) {
    return call.Failure();
  }
  ip = Trim(ip);
  const std::string routes = "tIpVeic" + SetSuffix(set);
  const std::string seqs = "tIpVeicSeq" + SetSuffix(set);
  const std::string other = "tIpVeicSeq" + SetSuffix(3 - set);
  int64_t seq = 0;
  bool exists = false, found = false;
  if (!call.Exec("INSERT INTO " + routes +
                     " (idBase, IP, idVeic, Porta, Tipo) SELECT ?1, ?2, ?3, ?4, ?5 WHERE NOT EXISTS "
                     "(SELECT 1 FROM " + routes +
                     " WHERE idBase = ?1 AND IP = ?2 AND idVeic = ?3 AND Porta = ?4 AND Tipo = ?5)",
                 {Int(base), Text(ip), Int(vehicle), Int(port), Int(kind)}) ||
      !call.QueryInt("SELECT 1 FROM " + seqs + " WHERE idVeic = ? AND IP = ? AND Porta = ? LIMIT 1",
                     {Int(vehicle), Text(ip), Int(port)}, &seq, &exists)) {
    return call.Failure();
  }
  if (exists) return ProcResult::Done();
  if (!call.QueryInt("SELECT NroSeq FROM " + other +
                         " WHERE idVeic = ? AND IP = ? ORDER BY (Porta = ?) DESC LIMIT 1",
                     {Int(vehicle), Text(ip), Int(port)}, &seq, &found)) {
    return call.Failure();
  }
  if (!call.Exec("INSERT INTO " + seqs +
                     " (idVeic, IP, Porta, NroSeq, dtAlteracao) VALUES (?, ?, ?, ?, ?)",
                 {Int(vehicle), Text(ip), Int(port), Int(found ? seq : 0), Text(SqlNow())})) {
    return call.Failure();
  }
  return ProcResult::Done();
}

ProcResult SpInsereIPVeic(sqlite3* db, const std::vector<ProcArg>& args) {
  return InsereIPVeic("spInsereIPVeic", 1, db, args);
}

ProcResult SpInsereIPVeicTC(sqlite3* db, const std::vector<ProcArg>& args) {
  return InsereIPVeic("spInsereIPVeicTC", 2, db, args);
}

// spInsereIPSeq idBase, IP, Porta, CentralTipo, set: one row per central IP in
// tIpSeq<set>. An existing row takes the new base, port, set and type and keeps its
// NroSeq (the last sequence received from that central); a new row continues from the
// other set's row of the same IP, or starts at 0.
ProcResult SpInsereIPSeq(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spInsereIPSeq", db, args);
  int64_t base = 0, port = 0, type = 0, set = 0;
  std::string ip;
  if (!call.ExpectCount(5) || !call.Integer(0, &base) || !call.String(1, &ip) ||
      !call.Integer(2, &port) || !call.Integer(3, &type) || !call.TableSet(4, &set)) {
    return call.Failure();
  }
  ip = Trim(ip);
  const std::string table = "tIpSeq" + SetSuffix(set);
  const std::string other = "tIpSeq" + SetSuffix(3 - set);
  if (!call.Exec("UPDATE " + table + " SET idBase = ?, Porta = ?, IdTabela = ?, Tipo = ? WHERE IP = ?",
                 {Int(base), Int(port), Int(set), Int(type), Text(ip)})) {
    return call.Failure();
  }
  if (sqlite3_changes(db) > 0) return ProcResult::Done();
  int64_t seq = 0;
  bool found = false;
  if (!call.QueryInt("SELECT NroSeq FROM " + other + " WHERE IP = ? ORDER BY (Porta = ?) DESC LIMIT 1",
                     {Text(ip), Int(port)}, &seq, &found) ||
      !call.Exec("INSERT INTO " + table +
                     " (idBase, IP, Porta, NroSeq, IdTabela, Tipo) VALUES (?, ?, ?, ?, ?, ?)",
                 {Int(base), Text(ip), Int(port), Int(found ? seq : 0), Int(set), Int(type)})) {
    return call.Failure();
  }
  return ProcResult::Done();
}

// ---- Modules ----------------------------------------------------------------------------

// The module number of a module name: "ModCom02", "modcom2" or "02" give 2; -1 otherwise.
int64_t ModuleNumber(const std::string& name) {
  std::string t = Trim(name);
  if (t.size() >= 6 && sqlite3_strnicmp(t.c_str(), "ModCom", 6) == 0) t = t.substr(6);
  if (t.empty() || t.size() > 9) return -1;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
  }
  return std::strtoll(t.c_str(), nullptr, 10);
}

// spCarregaModRas idBase, module: 0 when the module is one of the installation's modules
// (a row of tModRas, by number or by description), 1 otherwise. Like the module list
// the gateway loads, every row counts, whatever its base number. Always one value.
ProcResult SpCarregaModRas(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spCarregaModRas", db, args);
  int64_t base = 0, hit = 0;
  std::string module;
  bool found = false;
  if (!call.ExpectCount(2) || !call.Integer(0, &base) || !call.String(1, &module)) {
    return call.Failure();
  }
  if (Trim(module).empty()) return ProcResult::Value(1);
  if (!call.QueryInt("SELECT 1 FROM tModRas WHERE ModCom = ? OR trim(Descr) = ? LIMIT 1",
                     {Int(ModuleNumber(module)), Text(Trim(module))}, &hit, &found)) {
    return call.Failure();
  }
  return ProcResult::Value(found ? 0 : 1);
}

// spCTipoCelular idBase, number: the cellular type (TipoCel) of the queued command whose
// command-number item (token 1) is `number`; 0 when there is none. Always one value.
ProcResult SpCTipoCelular(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spCTipoCelular", db, args);
  int64_t base = 0, number = 0, type = 0;
  bool found = false;
  if (!call.ExpectCount(2) || !call.Integer(0, &base) || !call.Integer(1, &number)) {
    return call.Failure();
  }
  if (number < 1) return ProcResult::Value(0);
  const std::string digits = std::to_string(number);
  const std::string item = "#1," + std::to_string(digits.size()) + "," + digits;
  if (!call.QueryInt("SELECT TipoCel FROM tPost WHERE TipoPost = 'C' AND substr(Post, 1, ?) = ? "
                     "ORDER BY NroSeq LIMIT 1",
                     {Int(static_cast<int64_t>(item.size())), Text(item)}, &type, &found)) {
    return call.Failure();
  }
  return ProcResult::Value(found && type > 0 ? type : 0);
}

// spEInserePostRep idBase, tipo, idVeic, 0, NrUltSeq, post, IP, Porta, 0: stores a post
// received from a peer central. Result 0.
ProcResult SpEInserePostRep(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spEInserePostRep", db, args);
  int64_t base = 0, vehicle = 0, r1 = 0, last = 0, port = 0, r2 = 0;
  std::string kind, post, ip;
  if (!call.ExpectCount(9) || !call.Integer(0, &base) || !call.String(1, &kind) ||
      !call.Integer(2, &vehicle) || !call.Integer(3, &r1) || !call.Integer(4, &last) ||
      !call.String(5, &post) || !call.String(6, &ip) || !call.Integer(7, &port) ||
      !call.Integer(8, &r2) ||
      !call.Exec("INSERT INTO tPostReplicado (idBase, Tipo, idVeic, Reserva1, NrUltSeq, Post, IP, "
                 "Porta, Reserva2, DHEntrada) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {Int(base), Text(kind), Int(vehicle), Int(r1), Int(last), Text(post),
                  Text(Trim(ip)), Int(port), Int(r2), Text(SqlNow())})) {
    return call.Failure();
  }
  return ProcResult::Value(0);
}

// spInsereModRas idBase, ModCom, CCRO: the module's row exists with that CCRO (a new row
// is described "ModComNN"), and so do the module's post tables.
ProcResult SpInsereModRas(sqlite3* db, const std::vector<ProcArg>& args) {
  Call call("spInsereModRas", db, args);
  int64_t base = 0, module = 0, ccro = 0;
  if (!call.ExpectCount(3) || !call.Integer(0, &base) || !call.Integer(1, &module) ||
      !call.Integer(2, &ccro)) {
    return call.Failure();
  }
  if (module < 0 || module > 99) {
    call.Fail("module " + std::to_string(module) + " is out of range (0 to 99)");
    return call.Failure();
  }
  char descr[16];
  std::snprintf(descr, sizeof descr, "ModCom%02d", static_cast<int>(module));
  if (!call.Exec("UPDATE tModRas SET CCRO = ? WHERE idBase = ? AND ModCom = ?",
                 {Int(ccro), Int(base), Int(module)})) {
    return call.Failure();
  }
  if (sqlite3_changes(db) == 0 &&
      !call.Exec("INSERT INTO tModRas (idBase, ModCom, Descr, CCRO) VALUES (?, ?, ?, ?)",
                 {Int(base), Int(module), Text(descr), Int(ccro)})) {
    return call.Failure();
  }
  const std::string two = std::string(descr + 6);
  const std::vector<std::string> suffixes =
      two == "03" ? std::vector<std::string>{"03", "03_01", "03_02"} : std::vector<std::string>{two};
  for (const std::string& suffix : suffixes) {
    if (!call.EnsurePostTables(suffix)) return call.Failure();
  }
  return ProcResult::Done();
}

struct Entry {
  const char* name;
  EmbeddedProcedureFn fn;
};

constexpr Entry kProcedures[] = {
    {"spCCInserePost", SpCCInserePost},
    {"spcMarcaEmTratamento", SpcMarcaEmTratamento},
    {"spCCInsere20EvtMR", SpCCInsere20EvtMR},
    {"spCCInsere20EvtRepli", SpCCInsere20EvtRepli},
    {"spZeraSequencia", SpZeraSequencia},
    {"spZeraCopiaTabelas", SpZeraCopiaTabelas},
    {"spInsereIPVeic", SpInsereIPVeic},
    {"spInsereIPVeicTC", SpInsereIPVeicTC},
    {"spInsereIPSeq", SpInsereIPSeq},
    {"spCarregaModRas", SpCarregaModRas},
    {"spCTipoCelular", SpCTipoCelular},
    {"spEInserePostRep", SpEInserePostRep},
    {"spInsereModRas", SpInsereModRas},
};

bool SameName(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return b[i] == '\0';
}

}  // namespace

const std::vector<std::string_view>& EmbeddedProcedureNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const Entry& e : kProcedures) v.emplace_back(e.name);
    return v;
  }();
  return names;
}

EmbeddedProcedureFn FindEmbeddedProcedure(std::string_view name) {
  for (const Entry& e : kProcedures) {
    if (SameName(name, e.name)) return e.fn;
  }
  return nullptr;
}
