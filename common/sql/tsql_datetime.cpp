/*
 * Converts between calendar days, datetime text and milliseconds counted from 1900-01-01 in local
 * time. Parsing trims the text, then uses ParseDate and ParseTime, which are built on fixed-width
 * digit readers. DaysFromCivil turns the date into days, and formatting goes back through
 * CivilFromDays. Range checks and the current local time use the same millisecond count.
 */
#include "common/sql/tsql_datetime.h"

#include <cstdio>

#include "common/calendar.h"
#include "common/clock.h"

namespace tsql {
namespace {

// Days from 1970-01-01 (proleptic Gregorian calendar).
int64_t DaysFrom1970(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so the leap day ends the year and January and February belong to
  // the year before. The era floors toward negative infinity for negative years.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year from March 1: March 1 gives 0, and January 1 gives (153*10+2)/5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01, so 1970-01-01 gives 0.
  return era * 146097 + doe - 719468;
}

// 1900-01-01 lies 25567 days before 1970-01-01 (70*365 plus 17 leap days); subtracting this
// negative value moves the origin to 1900.
constexpr int64_t k1900From1970 = -25567;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` digits at `*p`.
bool Digits(std::string_view s, size_t* p, size_t n, int* out) {
  if (*p + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[*p + i];
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  *p += n;
  *out = v;
  return true;
}

// One or two digits.
bool ShortNumber(std::string_view s, size_t* p, int* out) {
  // Takes two digits when the next character is a digit, so "7:30" and "07:30" both read hour 7.
  if (*p + 1 < s.size() && IsDigit(s[*p + 1])) return Digits(s, p, 2, out);
  return Digits(s, p, 1, out);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "HH:MM[:SS[.f..]]" from *p to the end of `s`.
bool ParseTime(std::string_view s, size_t p, int64_t* ms) {
  int h = 0, mi = 0, sec = 0, frac = 0;
  if (!ShortNumber(s, &p, &h) || p >= s.size() || s[p] != ':') return false;
  ++p;
  if (!Digits(s, &p, 2, &mi)) return false;
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!Digits(s, &p, 2, &sec)) return false;
    if (p < s.size() && s[p] == '.') {
      ++p;
      int scale = 100;
      size_t n = 0;
      while (p < s.size() && IsDigit(s[p])) {
        // Fraction digits weigh 100, 10 and 1 ms: ".5" gives 500 and ".25" gives 250; a fourth
        // digit fails.
        if (++n > 3) return false;
        frac += (s[p] - '0') * scale;
        scale /= 10;
        ++p;
      }
    }
  }
  if (p != s.size() || h > 23 || mi > 59 || sec > 59) return false;
  *ms = ((static_cast<int64_t>(h) * 60 + mi) * 60 + sec) * 1000 + frac;
  return true;
}

// The date part at the start of `s`; *p is left after it.
bool ParseDate(std::string_view s, size_t* p, int64_t* days) {
  int y = 0, m = 0, d = 0;
  if (!Digits(s, p, 4, &y)) return false;
  if (*p < s.size() && s[*p] == '-') {
    ++*p;
    if (!ShortNumber(s, p, &m) || *p >= s.size() || s[*p] != '-') return false;
    ++*p;
    if (!ShortNumber(s, p, &d)) return false;
  } else if (!Digits(s, p, 2, &m) || !Digits(s, p, 2, &d)) {
    return false;
  }
  // Checks the day against its month, so "2023-02-29" fails while "2024-02-29" passes.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  *days = DaysFromCivil(y, m, d);
  return true;
}

}  // namespace

int64_t DaysFromCivil(int year, int month, int day) {
  return DaysFrom1970(year, month, day) - k1900From1970;
}

void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  // Inverse of DaysFrom1970: shifts the 1900 origin back to 0000-03-01 before splitting into
  // 400-year eras.
  const int64_t z = days + k1900From1970 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

bool HasDatePart(std::string_view text) {
  text = Trim(text);
  size_t p = 0;
  int64_t days = 0;
  // Requiring the dash at index 4 keeps the compact "YYYYMMDD" form from counting as a date part.
  return text.size() >= 10 && text[4] == '-' && ParseDate(text, &p, &days);
}

bool ParseDateTime(std::string_view text, int64_t* ms) {
  text = Trim(text);
  if (text.empty()) return false;
  size_t p = 0;
  int64_t days = 0;
  // A time alone: its hour field is followed by ':' within the first three characters.
  const size_t colon = text.find(':');
  // A colon at index 1 or 2 marks a time alone, such as "9:05" or "09:05"; in a date the first
  // colon comes later.
  if (colon != std::string_view::npos && colon <= 2) {
    int64_t t = 0;
    if (!ParseTime(text, 0, &t)) return false;
    *ms = t;
    return true;
  }
  if (!ParseDate(text, &p, &days)) return false;
  int64_t t = 0;
  if (p < text.size()) {
    if (text[p] != ' ' && text[p] != 'T') return false;
    ++p;
    if (!ParseTime(text, p, &t)) return false;
  }
  *ms = days * kMsPerDay + t;
  return true;
}

std::string FormatDateTime(int64_t ms) {
  int64_t days = ms / kMsPerDay;
  int64_t rest = ms % kMsPerDay;
  // Division truncates toward zero, so before 1900 the remainder is negative and a day is
  // borrowed: -1 becomes day -1 at 86399999 ms, giving 1899-12-31 23:59:59.999.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  const int64_t secs = rest / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d,
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60), static_cast<int>(rest % 1000));
  return buf;
}

bool InDateTimeRange(int64_t ms) {
  static const int64_t kMin = DaysFromCivil(1753, 1, 1) * kMsPerDay;
  static const int64_t kMax = (DaysFromCivil(9999, 12, 31) + 1) * kMsPerDay - 1;
  return ms >= kMin && ms <= kMax;
}

int64_t NowLocalMs() {
  const int64_t now = CurrentClock().NowMs();
  int64_t secs = now / 1000;
  int64_t milli = now % 1000;
  // The same borrow applies for clock times before 1970; only whole seconds go to ToLocal, and the
  // milliseconds are added back after.
  if (milli < 0) {
    milli += 1000;
    --secs;
  }
  const CalendarTime c = ToLocal(static_cast<time_t>(secs));
  // Local calendar fields are recounted from 1900, so the result is local wall-clock time, not
  // UTC.
  return (DaysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 +
          c.second) * 1000 + milli;
}

}  // namespace tsql
