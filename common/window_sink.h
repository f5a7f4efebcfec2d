#pragma once
// What the core knows of a main window: a place to send texts to, and a way to
// ask it to close. The windowed shell and the headless shell implement it.
#include <string_view>

class IWindowSink {
 public:
  virtual ~IWindowSink() = default;

  // One text for the window, its first character the channel:
  //   '0' a log line as written to the file, '1'/'2' backup mode on/off,
  //   '3' status counters, '4'/'5' statistics counters.
  // Synchronous: returns once the window has taken the text.
  virtual void SendText(std::string_view text) = 0;

  // Asks the window (and so the program) to close. May come from any thread.
  virtual void RequestClose() = 0;
};
