/*
 * Tests the T-SQL emulation functions that RegisterTsqlFunctions installs on a SQLite connection:
 * IsNumeric, the text casts and length, arithmetic that fails with SQL Server's messages, and date
 * arithmetic and DATEDIFF. It also tests the date parser and formatter these functions rest on.
 * Each TEST_F opens a fresh in-memory database in SetUp and registers the functions. It then
 * evaluates each expression through Eval, which turns the first column of the first row into text.
 */
#include "common/sql/tsql_functions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "common/sql/tsql_datetime.h"

namespace {

// Evaluates one expression on a connection with the functions registered; returns its
// text, "NULL", or "error: <message>".
class Functions : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so Eval never runs on a null handle or
  // without the functions.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(RegisterTsqlFunctions(db_));
  }
  void TearDown() override { sqlite3_close(db_); }

  // Only the first column of the first row is read. A prepare failure is reported with a "prepare:
  // " prefix. A step that yields no row, such as an error raised by a function, gives "error: "
  // plus the connection's message.
  std::string Eval(const std::string& expr) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "select " + expr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      return std::string("prepare: ") + sqlite3_errmsg(db_);
    }
    std::string r;
    if (sqlite3_step(st) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(st, 0);
      // sqlite3_column_text returns null for an SQL NULL, which is written as "NULL".
      r = text ? reinterpret_cast<const char*>(text) : "NULL";
    } else {
      r = std::string("error: ") + sqlite3_errmsg(db_);
    }
    sqlite3_finalize(st);
    return r;
  }

  sqlite3* db_ = nullptr;
};

// Padded numbers, signs, exponents, currency and thousands separators, and even a lone "-" or "."
// count as numeric. Empty or blank text, NULL, a trailing letter, an exponent with no digits, two
// decimal points, an inner space and a blob do not.
TEST_F(Functions, IsNumericFollowsSqlServersLooseRules) {
  struct Case {
    const char* arg;
    const char* expected;
  } cases[] = {
      {"'12'", "1"},     {"' 12 '", "1"},  {"'-12'", "1"},    {"'+1.5'", "1"}, {"'1e5'", "1"},
      {"'$1,000.50'", "1"}, {"'-'", "1"},  {"'.'", "1"},      {"12", "1"},     {"1.5", "1"},
      {"''", "0"},       {"'   '", "0"},   {"NULL", "0"},     {"'abc'", "0"},  {"'12a'", "0"},
      {"'1e'", "0"},     {"'1.2.3'", "0"}, {"'1 2'", "0"},    {"x'3132'", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(std::string(tsql::kFnIsNumeric) + "(" + c.arg + ")"), c.expected) << c.arg;
  }
}

// varchar and char cut the text to the given length, and char also pads with spaces. A negative
// length leaves the text whole. The n-forms count characters, not bytes, so 'çãõx' cut to 2 gives
// 'çã'. NULL stays NULL. tsql_len ignores trailing spaces and measures a number by its text.
TEST_F(Functions, TextCastsCutAndPad) {
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"tsql_cast_varchar('abcdef', 3)", "abc"},
      {"tsql_cast_varchar(12345, 30)", "12345"},
      {"tsql_cast_varchar('abc', -1)", "abc"},
      {"tsql_cast_char('ab', 4) || '|'", "ab  |"},
      {"tsql_cast_char('abcdef', 4)", "abcd"},
      {"tsql_cast_nvarchar('çãõx', 2)", "çã"},
      {"tsql_cast_nchar('ç', 3) || '|'", "ç  |"},
      {"tsql_cast_char(NULL, 4)", "NULL"},
      {"tsql_len('ab  ')", "2"},
      {"tsql_len('  ')", "0"},
      {"tsql_len(1234)", "4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
}

// tsql_div divides integers as integers (7/2 = 3) and gives a real if either side is real. It
// converts text that reads as an integer ('9'/2 = 4). NULL wins over division by zero, and the
// smallest bigint divided by -1 overflows. tsql_mod keeps the dividend's sign (-7 % 3 = -1).
// tsql_add joins two texts; otherwise the text is converted to the other operand's type, so '2.5'
// + 1 fails as int while '2.5' + 1.0 gives 3.5.
TEST_F(Functions, ArithmeticFailsWhereSqlServerFails) {
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"tsql_div(7, 2)", "3"},
      {"tsql_div(7, 2.0)", "3.5"},
      {"tsql_div('9', 2)", "4"},
      {"tsql_div(NULL, 0)", "NULL"},
      {"tsql_div(1, 0)", "error: Divide by zero error encountered."},
      {"tsql_div(1.5, 0.0)", "error: Divide by zero error encountered."},
      {"tsql_div(-9223372036854775808, -1)",
       "error: Arithmetic overflow error converting expression to data type bigint."},
      {"tsql_div('a', 'b')", "error: Operand data type varchar is invalid for divide operator."},
      {"tsql_mod(-7, 3)", "-1"},
      {"tsql_mod(7, 0)", "error: Divide by zero error encountered."},
      {"tsql_add('a', 'b')", "ab"},
      {"tsql_add(' 2 ', 3)", "5"},
      {"tsql_add('2.5', 1.0)", "3.5"},
      {"tsql_add('2.5', 1)",
       "error: Conversion failed when converting the varchar value '2.5' to data type int."},
      {"tsql_add(9223372036854775807, 1)",
       "error: Arithmetic overflow error converting expression to data type bigint."},
      {"tsql_add(NULL, 'a')", "NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
}

// The span may be a time-of-day text or a number of days, so 0.5 adds twelve hours. An impossible
// date or a result below the lower datetime bound fails. datediff counts boundaries crossed, so
// 23:59 to the next midnight is one day.
TEST_F(Functions, DateArithmeticAndParsing) {
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"tsql_date_minus('2024-03-01 00:30:00.000', '01:00:00')", "2024-02-29 23:30:00.000"},
      {"tsql_date_minus('2024-03-01', 1)", "2024-02-29 00:00:00.000"},
      {"tsql_date_plus('2023-12-31 23:59:59.999', '00:00:00.001')", "2024-01-01 00:00:00.000"},
      {"tsql_date_plus('2024-01-01T10:00', 0.5)", "2024-01-01 22:00:00.000"},
      {"tsql_date_minus('2024-02-30', '01:00')",
       "error: Conversion failed when converting date and/or time from character string."},
      {"tsql_date_minus('1753-01-01', 1)",
       "error: Arithmetic overflow error converting expression to data type datetime."},
      {"tsql_date_minus(NULL, '01:00')", "NULL"},
      {"tsql_datediff('day', '20240309 23:59', '2024-03-10 00:00:00.5')", "1"},
      {"tsql_datediff('year', '2023-12-31 23:59:59', '2024-01-01')", "1"},
      {"tsql_datediff('millisecond', '2024-01-01 00:00:00.1', '2024-01-01 00:00:00.25')", "150"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
}

// The accepted forms are a dashed or compact eight-digit date, with an optional time whose parts
// may have one digit, up to three fractional digits and surrounding spaces. A time alone falls on
// 1900-01-01. Impossible dates, hour 24, minute 60, four fractional digits, trailing characters,
// empty text and a bare number are refused.
TEST(TsqlDateTime, ParsesTheAcceptedFormsAndRejectsTheRest) {
  struct Case {
    const char* text;
    const char* formatted;  // nullptr: refused
  } cases[] = {
      {"2000-01-01 00:00:00", "2000-01-01 00:00:00.000"},
      {" 2024-02-29 7:05 ", "2024-02-29 07:05:00.000"},
      {"2024-3-9", "2024-03-09 00:00:00.000"},
      {"20240309 10:11:12.5", "2024-03-09 10:11:12.500"},
      {"01:00:00", "1900-01-01 01:00:00.000"},
      {"1899-12-31 23:59:59.999", "1899-12-31 23:59:59.999"},
      {"2023-02-29", nullptr},
      {"2024-01-01 24:00", nullptr},
      {"2024-01-01 10:60", nullptr},
      {"2024-01-01 10:00:00.1234", nullptr},
      {"2024-01-01x", nullptr},
      {"", nullptr},
      {"10", nullptr},
  };
  for (const Case& c : cases) {
    int64_t ms = 0;
    const bool ok = tsql::ParseDateTime(c.text, &ms);
    EXPECT_EQ(ok, c.formatted != nullptr) << c.text;
    // The formatted text is compared only when parsing succeeded, so a wrongly accepted case fails
    // once, not twice.
    if (ok && c.formatted) {
      EXPECT_EQ(tsql::FormatDateTime(ms), c.formatted) << c.text;
    }
  }
  // HasDatePart is true only for the dashed date form here; the compact eight-digit date and a
  // bare time both give false.
  EXPECT_TRUE(tsql::HasDatePart("2000-01-01 10:00"));
  EXPECT_FALSE(tsql::HasDatePart("20000101"));
  EXPECT_FALSE(tsql::HasDatePart("10:00:00"));
}

}  // namespace
