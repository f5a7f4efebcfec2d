// The embedded procedures with arbitrary arguments: every call either does its work or
// fails with an error text, never crashes, and leaves the schema usable.
//
// Input: one byte choosing the procedure, then arguments, each a kind byte (0 NULL,
// 1 integer, 2 real, 3 text) followed by 8 bytes (integer, real) or a length byte and
// that many bytes (text).
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/clock.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"

namespace {

sqlite3* Database() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    sqlite3_exec(d, "ATTACH DATABASE ':memory:' AS dbQuintaro", nullptr, nullptr, nullptr);
    for (const SchemaMigration& m : EmbeddedMigrations()) {
      sqlite3_exec(d, m.db_base_sql, nullptr, nullptr, nullptr);
    }
    return d;
  }();
  return db;
}

std::vector<ProcArg> Arguments(const uint8_t* data, size_t size) {
  std::vector<ProcArg> args;
  size_t i = 0;
  while (i < size && args.size() < 70) {
    ProcArg a;
    const uint8_t kind = data[i++] % 4;
    if (kind == 1 || kind == 2) {
      if (size - i < 8) break;
      if (kind == 1) {
        a.kind = ProcArg::Kind::Integer;
        std::memcpy(&a.integer, data + i, 8);
      } else {
        a.kind = ProcArg::Kind::Real;
        std::memcpy(&a.real, data + i, 8);
      }
      i += 8;
    } else if (kind == 3) {
      if (i >= size) break;
      const size_t wanted = data[i++];
      const size_t n = std::min(wanted, size - i);
      a.kind = ProcArg::Kind::Text;
      a.text.assign(reinterpret_cast<const char*>(data + i), n);
      i += n;
    }
    args.push_back(std::move(a));
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static ManualClock clock(1'709'287'506'000);
  SetClock(&clock);
  const auto& names = EmbeddedProcedureNames();
  EmbeddedProcedureFn fn = FindEmbeddedProcedure(names[data[0] % names.size()]);
  const std::vector<ProcArg> args = Arguments(data + 1, size - 1);
  sqlite3* db = Database();
  sqlite3_exec(db, "SAVEPOINT fuzz", nullptr, nullptr, nullptr);
  const ProcResult r = fn(db, args);
  if (!r.ok && r.error.empty()) __builtin_trap();  // a failure always says why
  sqlite3_exec(db, "ROLLBACK TO fuzz; RELEASE fuzz", nullptr, nullptr, nullptr);
  return 0;
}
