#include "common/sql/embedded_tables.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

#include "common/calendar.h"
#include "common/clock.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits milliseconds since 1970 into whole seconds and the millisecond part, rounding
// toward minus infinity so that times before 1970 still give 0..999.
void SplitMs(int64_t ms, time_t* seconds, int* millis) {
  int64_t s = ms / 1000;
  int64_t r = ms % 1000;
  if (r < 0) {
    r += 1000;
    s -= 1;
  }
  *seconds = static_cast<time_t>(s);
  *millis = static_cast<int>(r);
}

}  // namespace

std::string SqlTimeText(int64_t ms_since_1970) {
  time_t seconds = 0;
  int millis = 0;
  SplitMs(ms_since_1970, &seconds, &millis);
  const CalendarTime c = ToLocal(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day,
                c.hour, c.minute, c.second, millis);
  return text;
}

std::string SqlNow() { return SqlTimeText(CurrentClock().NowMs()); }

std::string PostTableSuffix(std::string_view modcom, int64_t ms_since_1970) {
  while (!modcom.empty() && modcom.back() == ' ') modcom.remove_suffix(1);
  static constexpr std::string_view kPrefix = "modcom";
  if (modcom.size() != kPrefix.size() + 2) return {};
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(modcom[i])) != kPrefix[i]) return {};
  }
  const std::string_view digits = modcom.substr(kPrefix.size());
  if (!IsDigit(digits[0]) || !IsDigit(digits[1])) return {};
  std::string suffix(digits);
  if (suffix == "03") {
    time_t seconds = 0;
    int millis = 0;
    SplitMs(ms_since_1970, &seconds, &millis);
    suffix += ToLocal(seconds).hour <= 11 ? "_01" : "_02";
  }
  return suffix;
}

bool IsPostTableSuffix(std::string_view s) {
  if (s.size() != 2 && s.size() != 5) return false;
  if (!IsDigit(s[0]) || !IsDigit(s[1])) return false;
  return s.size() == 2 || (s[2] == '_' && IsDigit(s[3]) && IsDigit(s[4]));
}

std::string PostTablesSql(std::string_view schema_prefix, std::string_view suffix) {
  // NroSeq gives the central application its reading order; CodMsg (the post's message
  // code) is filled where the writer knows it.
  std::string sql;
  for (const char* family : {"TEvtPostCtrl", "TEvtPost"}) {
    sql += "CREATE TABLE IF NOT EXISTS ";
    sql += schema_prefix;
    sql += family;
    sql += suffix;
    sql +=
        " (NroSeq INTEGER PRIMARY KEY AUTOINCREMENT, idBase INTEGER, ModCom TEXT COLLATE NOCASE, "
        "Post TEXT COLLATE NOCASE, DHEntrada TEXT, CodMsg INTEGER);\n";
  }
  return sql;
}

std::string BaseSchemaName(sqlite3* db) {
  // A database attached under another name has no file name under "dbBase" (the
  // lookup, like every schema name, ignores case).
  return sqlite3_db_filename(db, kDbBase) != nullptr ? std::string(kDbBase) : std::string("main");
}

bool EnsurePostTables(sqlite3* db, std::string_view suffix, std::string* error) {
  if (!IsPostTableSuffix(suffix)) {
    if (error != nullptr) *error = "invalid post table suffix '" + std::string(suffix) + "'";
    return false;
  }
  const std::string schema = BaseSchemaName(db);
  // Both tables are there on almost every call: a look in the loaded schema (no
  // statement) saves creating them.
  bool present = true;
  for (const char* family : {"TEvtPostCtrl", "TEvtPost"}) {
    const std::string table = family + std::string(suffix);
    if (sqlite3_table_column_metadata(db, schema.c_str(), table.c_str(), nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr) != SQLITE_OK) {
      present = false;
      break;
    }
  }
  if (present) return true;
  const std::string sql = PostTablesSql("\"" + schema + "\".", suffix);
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    if (error != nullptr) {
      *error = "creating the post tables " + std::string(suffix) + ": " +
               (message != nullptr ? message : sqlite3_errmsg(db));
    }
    sqlite3_free(message);
    return false;
  }
  return true;
}
