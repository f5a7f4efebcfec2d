/*
 * RequestClose sets the flag and writes a byte, WaitForClose polls the pipe's read end and drains
 * it, and OnSignal reaches RequestClose through the pointer that CloseOnSignals sets and
 * RestoreSignals clears.
 */
#include "common/headless_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// The window that SIGTERM/SIGINT close; read by the signal handler.
std::atomic<HeadlessWindow*> g_signal_window{nullptr};
// The signal handler reads these atomics, and only lock-free atomics may be used from a handler.
static_assert(std::atomic<HeadlessWindow*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction g_previous_term;
struct sigaction g_previous_int;

}  // namespace

HeadlessWindow::HeadlessWindow(std::FILE* out) : out_(out) {
  int fds[2];
  // O_NONBLOCK keeps a write from blocking on a full pipe and ends the drain loop once the pipe is
  // empty.
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  wake_read_ = fds[0];
  wake_write_ = fds[1];
}

HeadlessWindow::~HeadlessWindow() {
  // Signals are restored before the pipe closes, so the handler cannot write to a closed
  // descriptor.
  RestoreSignals();
  ::close(wake_read_);
  ::close(wake_write_);
}

void HeadlessWindow::SendText(std::string_view text) {
  // Only channel '0' is printed, without that character: '0abc' prints 'abc' and a newline.
  if (text.empty() || text[0] != '0' || !out_) return;
  text.remove_prefix(1);
  std::lock_guard<std::mutex> lock(out_mutex_);
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void HeadlessWindow::RequestClose() {
  close_requested_.store(true);
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing else can fail here that matters.
  [[maybe_unused]] const ssize_t n = ::write(wake_write_, &byte, 1);
}

bool HeadlessWindow::WaitForClose(uint32_t timeout_ms) {
  if (close_requested_.load()) return true;
  pollfd pfd{wake_read_, POLLIN, 0};
  // poll takes an int, so a timeout above 2^31 - 1 ms is clamped to that value.
  const int timeout = timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeout_ms);
  if (::poll(&pfd, 1, timeout) > 0) {
    char drain[64];
    // Reads until the pipe is empty, so stale bytes do not wake the next wait at once.
    while (::read(wake_read_, drain, sizeof drain) > 0) {
    }
  }
  return close_requested_.load();
}

void HeadlessWindow::OnSignal(int) {
  const int saved_errno = errno;
  if (HeadlessWindow* window = g_signal_window.load()) window->RequestClose();
  errno = saved_errno;
}

void HeadlessWindow::CloseOnSignals() {
  // A second call would save this window's own handler as the previous one, so it returns early.
  if (signals_installed_) return;
  g_signal_window.store(this);
  struct sigaction action = {};
  action.sa_handler = &HeadlessWindow::OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &g_previous_term);
  ::sigaction(SIGINT, &action, &g_previous_int);
  signals_installed_ = true;
}

void HeadlessWindow::RestoreSignals() {
  if (!signals_installed_) return;
  ::sigaction(SIGTERM, &g_previous_term, nullptr);
  ::sigaction(SIGINT, &g_previous_int, nullptr);
  HeadlessWindow* self = this;
  // Clears the pointer only while it still names this window.
  g_signal_window.compare_exchange_strong(self, nullptr);
  signals_installed_ = false;
}
