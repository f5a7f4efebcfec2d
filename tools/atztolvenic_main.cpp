// atztolvenic: the synchronisation program the gateway starts on an interval (installed
// beside it as AtzTolvenic.exe). This base has no Tolvenic data to bring up to date: each
// run records that it ran, in AtzTolvenic.log of its working directory, and ends.
#include <cstdio>

#include "common/calendar.h"
#include "common/clock.h"

int main() {
  const CalendarTime t = ToLocal(NowSeconds());
  std::FILE* log = std::fopen("AtzTolvenic.log", "ab");
  if (!log) {
    std::perror("AtzTolvenic.log");
    return 1;
  }
  std::fprintf(log, "[%02d/%02d/%02d %02d:%02d:%02d] AtzTolvenic executado: nada a sincronizar\r\n", t.day,
               t.month, t.year % 100, t.hour, t.minute, t.second);
  return std::fclose(log) == 0 ? 0 : 1;
}
