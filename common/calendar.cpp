#include "common/calendar.h"

#include <time.h>

namespace {

CalendarTime FromTm(const std::tm& tm) {
  CalendarTime c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  c.weekday = tm.tm_wday;
  c.yearday = tm.tm_yday;
  c.dst = tm.tm_isdst;
  return c;
}

std::tm ToTm(const CalendarTime& c) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = c.dst > 0 ? 1 : (c.dst == 0 ? 0 : -1);
  return tm;
}

}  // namespace

// A time that cannot be broken down (far outside the calendar) gives the default
// CalendarTime, 1970-01-01 00:00:00.
CalendarTime ToLocal(time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return CalendarTime{};
  return FromTm(tm);
}

CalendarTime ToUtc(time_t t) {
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return CalendarTime{};
  return FromTm(tm);
}

time_t FromLocal(const CalendarTime& c) {
  std::tm tm = ToTm(c);
  return mktime(&tm);
}

time_t FromUtc(const CalendarTime& c) {
  std::tm tm = ToTm(c);
  return timegm(&tm);
}

// localtime_r does not look at TZ again by itself; tzset does.
void ReloadTimeZone() { tzset(); }
