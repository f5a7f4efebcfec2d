#include "common/sql/tsql_functions.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "common/sql/tsql_datetime.h"

namespace {

using tsql::kMsPerDay;

constexpr const char* kDivideByZero = "Divide by zero error encountered.";
constexpr const char* kDateConversion =
    "Conversion failed when converting date and/or time from character string.";
constexpr const char* kDateOverflow =
    "Arithmetic overflow error converting expression to data type datetime.";
constexpr const char* kDateDiffOverflow =
    "The datediff function resulted in an overflow. The number of dateparts separating two "
    "date/time instances is too large. Try to use datediff with a less precise datepart.";

std::string_view TextOf(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  if (!p) return {};
  return {p, static_cast<size_t>(sqlite3_value_bytes(v))};
}

void SetText(sqlite3_context* ctx, std::string_view s) {
  sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Fail(sqlite3_context* ctx, const std::string& message) {
  sqlite3_result_error(ctx, message.c_str(), -1);
}

// SQL Server quotes the offending text in conversion errors; keep it short.
std::string ConversionError(std::string_view text, const char* type) {
  constexpr size_t kShown = 100;
  std::string m = "Conversion failed when converting the varchar value '";
  m.append(text.substr(0, kShown));
  m += "' to data type ";
  m += type;
  m += '.';
  return m;
}

std::string OverflowError(const char* type) {
  return std::string("Arithmetic overflow error converting expression to data type ") + type +
         '.';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text to an integer by SQL Server's rules: blanks around, an optional sign, digits;
// a text of blanks only is 0. False when it is anything else or too large for int64.
bool TextToInteger(std::string_view s, int64_t* out) {
  s = TrimBlanks(s);
  if (s.empty()) {
    *out = 0;
    return true;
  }
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    const auto d = static_cast<uint64_t>(c - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// Text to a floating value: blanks around and a complete number in between.
bool TextToReal(std::string_view s, double* out) {
  s = TrimBlanks(s);
  if (s.empty()) {
    *out = 0;
    return true;
  }
  const std::string copy(s);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(v)) return false;
  // strtod also reads hexadecimal, "inf" and "nan"; SQL Server reads none of them.
  for (char c : copy) {
    if (!(IsDigit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  }
  *out = v;
  return true;
}

// ---- Numbers of the arithmetic functions -------------------------------------------

struct Number {
  bool is_int = true;
  int64_t i = 0;
  double r = 0;
  double AsReal() const { return is_int ? static_cast<double>(i) : r; }
};

bool IsNumberType(int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; }

Number NumberOf(sqlite3_value* v) {
  Number n;
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    n.i = sqlite3_value_int64(v);
  } else {
    n.is_int = false;
    n.r = sqlite3_value_double(v);
  }
  return n;
}

// Converts a text operand to the type of the other (numeric) operand, as SQL Server does.
bool TextToNumberLike(sqlite3_context* ctx, sqlite3_value* text, const Number& other,
                      Number* out) {
  const std::string_view s = TextOf(text);
  if (other.is_int) {
    out->is_int = true;
    if (TextToInteger(s, &out->i)) return true;
    Fail(ctx, ConversionError(s, "int"));
    return false;
  }
  out->is_int = false;
  if (TextToReal(s, &out->r)) return true;
  Fail(ctx, ConversionError(s, "float"));
  return false;
}

// Reads the two operands of an arithmetic operator; false when the result is already set
// (NULL operand or an error).
bool Operands(sqlite3_context* ctx, sqlite3_value** argv, const char* op_name, Number* a,
              Number* b) {
  const int ta = sqlite3_value_type(argv[0]);
  const int tb = sqlite3_value_type(argv[1]);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return false;
  }
  if (!IsNumberType(ta) && !IsNumberType(tb)) {
    Fail(ctx, std::string("Operand data type varchar is invalid for ") + op_name + " operator.");
    return false;
  }
  if (IsNumberType(ta)) *a = NumberOf(argv[0]);
  if (IsNumberType(tb)) *b = NumberOf(argv[1]);
  if (!IsNumberType(ta) && !TextToNumberLike(ctx, argv[0], *b, a)) return false;
  if (!IsNumberType(tb) && !TextToNumberLike(ctx, argv[1], *a, b)) return false;
  return true;
}

void SetNumber(sqlite3_context* ctx, const Number& n) {
  if (n.is_int) {
    sqlite3_result_int64(ctx, n.i);
  } else {
    sqlite3_result_double(ctx, n.r);
  }
}

bool IsZero(const Number& n) { return n.is_int ? n.i == 0 : n.r == 0.0; }

void DivFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Number a, b;
  if (!Operands(ctx, argv, "divide", &a, &b)) return;
  if (IsZero(b)) return Fail(ctx, kDivideByZero);
  if (a.is_int && b.is_int) {
    if (a.i == std::numeric_limits<int64_t>::min() && b.i == -1) {
      return Fail(ctx, OverflowError("bigint"));
    }
    return sqlite3_result_int64(ctx, a.i / b.i);
  }
  sqlite3_result_double(ctx, a.AsReal() / b.AsReal());
}

void ModFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Number a, b;
  if (!Operands(ctx, argv, "modulo", &a, &b)) return;
  if (IsZero(b)) return Fail(ctx, kDivideByZero);
  if (a.is_int && b.is_int) {
    return sqlite3_result_int64(ctx, b.i == -1 ? 0 : a.i % b.i);
  }
  sqlite3_result_double(ctx, std::fmod(a.AsReal(), b.AsReal()));
}

// "+": two texts are joined; otherwise both are numbers and are added.
void AddFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int ta = sqlite3_value_type(argv[0]);
  const int tb = sqlite3_value_type(argv[1]);
  if (ta != SQLITE_NULL && tb != SQLITE_NULL && !IsNumberType(ta) && !IsNumberType(tb)) {
    std::string joined(TextOf(argv[0]));
    joined.append(TextOf(argv[1]));
    return SetText(ctx, joined);
  }
  Number a, b;
  if (!Operands(ctx, argv, "add", &a, &b)) return;
  Number sum;
  if (a.is_int && b.is_int) {
    if (__builtin_add_overflow(a.i, b.i, &sum.i)) return Fail(ctx, OverflowError("bigint"));
  } else {
    sum.is_int = false;
    sum.r = a.AsReal() + b.AsReal();
  }
  SetNumber(ctx, sum);
}

// ---- Casts ---------------------------------------------------------------------------

struct IntegerType {
  const char* name;
  int64_t min;
  int64_t max;
};

constexpr IntegerType kTinyint{"tinyint", 0, 255};
constexpr IntegerType kSmallint{"smallint", -32768, 32767};
constexpr IntegerType kInt{"int", std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max()};
constexpr IntegerType kBigint{"bigint", std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max()};

// CAST(x AS int) and its siblings: a number is cut toward zero; a text must be an integer
// (SQL Server refuses "12abc" and "1.5" where SQLite would read 12 and 1).
void CastIntegerFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* type = static_cast<const IntegerType*>(sqlite3_user_data(ctx));
  sqlite3_value* v = argv[0];
  int64_t result = 0;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
      result = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT: {
      const double d = std::trunc(sqlite3_value_double(v));
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
        return Fail(ctx, OverflowError(type->name));
      }
      result = static_cast<int64_t>(d);
      break;
    }
    default: {
      const std::string_view s = TextOf(v);
      if (!TextToInteger(s, &result)) {
        // Digits that only overflow int64 are an overflow, not a conversion failure.
        std::string_view t = TrimBlanks(s);
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
        bool digits = !t.empty();
        for (char c : t) digits = digits && IsDigit(c);
        if (digits) return Fail(ctx, OverflowError(type->name));
        return Fail(ctx, ConversionError(s, type->name));
      }
    }
  }
  if (result < type->min || result > type->max) return Fail(ctx, OverflowError(type->name));
  sqlite3_result_int64(ctx, result);
}

// Byte offset after the first `count` characters of UTF-8 text (or its size).
size_t CharPrefix(std::string_view s, int64_t count) {
  size_t i = 0;
  int64_t seen = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == count) return i;
      ++seen;
    }
  }
  return i;
}

size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// How the text casts count their length.
enum class Unit { Bytes, Chars };
struct TextCast {
  Unit unit;
  bool pad;  // char(n): blank-padded to n
};
constexpr TextCast kVarchar{Unit::Bytes, false};
constexpr TextCast kNvarchar{Unit::Chars, false};
constexpr TextCast kChar{Unit::Bytes, true};
constexpr TextCast kNchar{Unit::Chars, true};

// CAST(x AS varchar(n)) and its siblings: the text form of x cut to n (-1: no limit),
// and for char(n)/nchar(n) blank-padded to n.
void CastTextFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* cast = static_cast<const TextCast*>(sqlite3_user_data(ctx));
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const int64_t n = sqlite3_value_int64(argv[1]);
  std::string text(TextOf(argv[0]));
  if (n >= 0) {
    const size_t keep =
        cast->unit == Unit::Bytes ? std::min<size_t>(text.size(), static_cast<size_t>(n))
                                  : CharPrefix(text, n);
    text.resize(keep);
    if (cast->pad) {
      const size_t have = cast->unit == Unit::Bytes ? text.size() : CharCount(text);
      if (have < static_cast<size_t>(n)) text.append(static_cast<size_t>(n) - have, ' ');
    }
  }
  SetText(ctx, text);
}

// ---- Text functions ------------------------------------------------------------------

// LEN: the length without trailing blanks (leading blanks count). Counted in bytes, the
// way single-byte texts of the databases are stored.
void LenFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s = TextOf(argv[0]);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  sqlite3_result_int64(ctx, static_cast<int64_t>(s.size()));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// ISNUMERIC: 1 when the text converts to some numeric type of SQL Server (integer,
// decimal, money or float): blanks around, a sign and a currency sign '$' in either
// order, digits with thousands commas and one decimal point, an exponent; a sign, '$' or
// '.' alone also count as numeric there. '' and NULL give 0.
bool LooksNumeric(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  if (s.empty()) return false;
  size_t p = 0;
  bool sign = false, currency = false;
  for (int k = 0; k < 2 && p < s.size(); ++k) {
    if (!sign && (s[p] == '+' || s[p] == '-')) {
      sign = true;
      ++p;
    } else if (!currency && s[p] == '$') {
      currency = true;
      ++p;
    }
  }
  bool digits = false, point = false;
  for (; p < s.size(); ++p) {
    const char c = s[p];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == ',' && !point) {
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (p == s.size()) return true;
  if (!digits || (s[p] != 'e' && s[p] != 'E' && s[p] != 'd' && s[p] != 'D')) return false;
  ++p;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  if (p == s.size()) return false;
  for (; p < s.size(); ++p) {
    if (!IsDigit(s[p])) return false;
  }
  return true;
}

void IsNumericFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_result_int(ctx, 1);
    case SQLITE_TEXT:
      return sqlite3_result_int(ctx, LooksNumeric(TextOf(argv[0])) ? 1 : 0);
    default:
      return sqlite3_result_int(ctx, 0);
  }
}

// ---- Dates ---------------------------------------------------------------------------

// A datetime operand: a text in one of the accepted forms, or a number of days since
// 1900-01-01. False (error set) when the text is no datetime; *is_null for NULL.
bool DateOperand(sqlite3_context* ctx, sqlite3_value* v, int64_t* ms, bool* is_null) {
  *is_null = false;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      *is_null = true;
      return true;
    case SQLITE_INTEGER: {
      const int64_t days = sqlite3_value_int64(v);
      if (days < -1'000'000 || days > 4'000'000) break;
      *ms = days * kMsPerDay;
      return true;
    }
    case SQLITE_FLOAT: {
      const double days = sqlite3_value_double(v);
      if (!(days > -1e6 && days < 4e6)) break;
      *ms = std::llround(days * static_cast<double>(kMsPerDay));
      return true;
    }
    default:
      if (tsql::ParseDateTime(TextOf(v), ms)) return true;
      Fail(ctx, kDateConversion);
      return false;
  }
  Fail(ctx, kDateOverflow);
  return false;
}

// GETDATE() is one value within a statement, as on SQL Server: the first call of each
// execution reads the clock, the others repeat it. The connection's statement-start hook
// marks the value stale whenever a statement (not a trigger inside it) starts.
struct StatementTime {
  bool stale = true;
  int64_t ms = 0;
};

int OnStatementStart(unsigned type, void* data, void*, void* text) {
  const auto* sql = static_cast<const char*>(text);
  if (type == SQLITE_TRACE_STMT && !(sql && sql[0] == '-' && sql[1] == '-')) {
    static_cast<StatementTime*>(data)->stale = true;
  }
  return 0;
}

void GetDateFn(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* time = static_cast<StatementTime*>(sqlite3_user_data(ctx));
  if (time->stale) {
    time->ms = tsql::NowLocalMs();
    time->stale = false;
  }
  SetText(ctx, tsql::FormatDateTime(time->ms));
}

void DeleteStatementTime(void* p) { delete static_cast<StatementTime*>(p); }

// datetime - offset and datetime + offset, where the offset is a datetime counted from
// 1900-01-01 ('01:00:00' is one hour) or a number of days.
void DateShiftFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int sign = sqlite3_user_data(ctx) ? 1 : -1;
  int64_t base = 0, offset = 0;
  bool null_base = false, null_offset = false;
  if (!DateOperand(ctx, argv[0], &base, &null_base)) return;
  if (!DateOperand(ctx, argv[1], &offset, &null_offset)) return;
  if (null_base || null_offset) return sqlite3_result_null(ctx);
  const int64_t result = base + sign * offset;
  if (!tsql::InDateTimeRange(result)) return Fail(ctx, kDateOverflow);
  SetText(ctx, tsql::FormatDateTime(result));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// DATEDIFF counts the boundaries of the unit crossed between a and b: one midnight
// between 23:59 and 00:01 is one day; 10:00:59 to 10:01:00 is one minute.
void DateDiffFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string_view unit = TextOf(argv[0]);
  int64_t a = 0, b = 0;
  bool null_a = false, null_b = false;
  if (!DateOperand(ctx, argv[1], &a, &null_a)) return;
  if (!DateOperand(ctx, argv[2], &b, &null_b)) return;
  if (null_a || null_b) return sqlite3_result_null(ctx);
  int64_t diff = 0;
  if (unit == "year" || unit == "month") {
    int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
    tsql::CivilFromDays(FloorDiv(a, kMsPerDay), &ya, &ma, &da);
    tsql::CivilFromDays(FloorDiv(b, kMsPerDay), &yb, &mb, &db);
    diff = unit == "year" ? yb - ya : (int64_t{yb} * 12 + mb) - (int64_t{ya} * 12 + ma);
  } else {
    int64_t per = 0;
    if (unit == "millisecond") per = 1;
    else if (unit == "second") per = 1000;
    else if (unit == "minute") per = 60'000;
    else if (unit == "hour") per = 3'600'000;
    else if (unit == "day") per = kMsPerDay;
    else return Fail(ctx, "Invalid parameter 1 specified for datediff.");
    diff = FloorDiv(b, per) - FloorDiv(a, per);
  }
  if (diff < std::numeric_limits<int32_t>::min() || diff > std::numeric_limits<int32_t>::max()) {
    return Fail(ctx, kDateDiffOverflow);
  }
  sqlite3_result_int64(ctx, diff);
}

struct Function {
  const char* name;
  int args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  const void* data;
};

const int kDateShiftPlus = 1;

}  // namespace

bool RegisterTsqlFunctions(sqlite3* db) {
  using namespace tsql;
  // The connection owns its statement time; SQLite frees it with the function.
  auto* time = new StatementTime;
  if (sqlite3_create_function_v2(db, kFnGetDate, 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, time,
                                 GetDateFn, nullptr, nullptr, DeleteStatementTime) != SQLITE_OK) {
    return false;  // SQLite has already called DeleteStatementTime
  }
  if (sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatementStart, time) != SQLITE_OK) return false;
  const Function functions[] = {
      {kFnDateMinus, 2, DateShiftFn, nullptr},
      {kFnDatePlus, 2, DateShiftFn, &kDateShiftPlus},
      {kFnDateDiff, 3, DateDiffFn, nullptr},
      {kFnIsNumeric, 1, IsNumericFn, nullptr},
      {kFnLen, 1, LenFn, nullptr},
      {kFnCastVarchar, 2, CastTextFn, &kVarchar},
      {kFnCastNvarchar, 2, CastTextFn, &kNvarchar},
      {kFnCastChar, 2, CastTextFn, &kChar},
      {kFnCastNchar, 2, CastTextFn, &kNchar},
      {kFnCastTinyint, 1, CastIntegerFn, &kTinyint},
      {kFnCastSmallint, 1, CastIntegerFn, &kSmallint},
      {kFnCastInt, 1, CastIntegerFn, &kInt},
      {kFnCastBigint, 1, CastIntegerFn, &kBigint},
      {kFnDiv, 2, DivFn, nullptr},
      {kFnMod, 2, ModFn, nullptr},
      {kFnAdd, 2, AddFn, nullptr},
  };
  bool ok = true;
  for (const Function& f : functions) {
    // Deterministic: SQLite may evaluate a call with constant arguments once per
    // execution instead of once per row.
    const int rc = sqlite3_create_function_v2(db, f.name, f.args,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              const_cast<void*>(f.data), f.fn, nullptr,
                                              nullptr, nullptr);
    ok = ok && rc == SQLITE_OK;
  }
  return ok;
}
