#pragma once
// Datetime values as the databases hold them: local calendar time written as text
// "YYYY-MM-DD HH:MM:SS.mmm". The SQL functions and the translator count such a value as
// milliseconds since 1900-01-01 00:00:00.000 (the day SQL Server's datetime counts
// from), so that differences and offsets are plain integer arithmetic.
#include <cstdint>
#include <string>
#include <string_view>

namespace tsql {

inline constexpr int64_t kMsPerDay = 86'400'000;

// Days from 1900-01-01 to the given calendar day (negative before it).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int* year, int* month, int* day);

// Reads a datetime text in one of the forms the statements use:
//   "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.f..]]" (a 'T' may stand for the blank),
//   "YYYYMMDD[ HH:MM[:SS[.f..]]]", and a time alone "HH:MM[:SS[.f..]]", which is that
// time on 1900-01-01 (so "01:00:00" is an offset of one hour). Blanks around the text
// are ignored; at most three fraction digits. False when the text is none of these or
// names no real day or time.
bool ParseDateTime(std::string_view text, int64_t* ms);

// True when the text starts with a date written "YYYY-MM-DD", so that it reads as a
// point in time (rather than a time of day, or digits that happen to form a date).
bool HasDatePart(std::string_view text);

// "YYYY-MM-DD HH:MM:SS.mmm".
std::string FormatDateTime(int64_t ms);

// SQL Server's datetime range: 1753-01-01 00:00:00.000 to 9999-12-31 23:59:59.999.
bool InDateTimeRange(int64_t ms);

// The local time now, from the process clock.
int64_t NowLocalMs();

}  // namespace tsql
