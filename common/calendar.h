#pragma once
// Calendar conversions between seconds since 1970 and broken-down local or UTC time.
// Local time follows TZ and its daylight-saving rules; after changing TZ in a running
// process call ReloadTimeZone().
#include <cstdint>
#include <ctime>

struct CalendarTime {
  int year = 1970;   // full year
  int month = 1;     // 1-12
  int day = 1;       // 1-31
  int hour = 0;      // 0-23
  int minute = 0;
  int second = 0;
  int weekday = 0;   // 0 Sunday
  int yearday = 0;   // 0-365
  int dst = 0;       // >0 daylight saving in force, 0 not, <0 unknown (for FromLocal)
};

CalendarTime ToLocal(time_t t);
CalendarTime ToUtc(time_t t);
time_t FromLocal(const CalendarTime& c);  // normalises out-of-range fields like mktime
time_t FromUtc(const CalendarTime& c);
void ReloadTimeZone();
