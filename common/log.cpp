#include "common/log.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/process_context.h"
#include "common/profile.h"

namespace {

constexpr const char* kDebug = "Debug";
constexpr int32_t kDefaultTamMaxLog = 10000000;
constexpr size_t kDirectoryCapacity = 260;   // up to 259 characters
constexpr size_t kLineBuffer = 190000;       // one formatted line, CR LF and the zero
constexpr size_t kStampLength = 20;          // "0[dd/mm/yy hh:mm:ss]"
constexpr int64_t kJournalMaxSize = 3145728;  // the satellite journal rotates above 3 MiB
constexpr int kJournalLastIndex = 100;        // oldest journal kept: DHSat100.log
constexpr int kCriticalFiles = 5;             // critical logs LogBC01..LogBC05
constexpr time_t kReopenSeconds = 5;          // retry period of a log file that failed to open

static_assert(kStampLength + CLog::kMaxMessage + 2 < kLineBuffer);
static_assert(CLog::kMaxMessage < CLog::kMaxLine);

// Per-thread formatting buffers, allocated on a thread's first line and reused after.
// A second level serves a line logged from inside the window echo of the first (a
// window that logs its own trouble); deeper nesting is dropped.
constexpr int kBufferLevels = 2;
thread_local std::unique_ptr<char[]> t_buffers[kBufferLevels];
thread_local int t_depth = 0;

class BufferLease {
 public:
  BufferLease() : level_(t_depth++) {
    if (level_ < kBufferLevels && !t_buffers[level_]) t_buffers[level_].reset(new char[kLineBuffer]);
  }
  ~BufferLease() { --t_depth; }
  BufferLease(const BufferLease&) = delete;
  BufferLease& operator=(const BufferLease&) = delete;
  char* get() const { return level_ < kBufferLevels ? t_buffers[level_].get() : nullptr; }

 private:
  int level_;
};

// The time stamp of the current second, formatted once per second and thread.
thread_local time_t t_stamp_second = -1;
thread_local char t_stamp[kStampLength];

void PutTwoDigits(char* out, int value) {
  if (value < 0) value = 0;
  value %= 100;
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

const char* Stamp() {
  const time_t now = NowSeconds();
  if (now != t_stamp_second) {
    const CalendarTime c = ToLocal(now);
    std::memcpy(t_stamp, "0[00/00/00 00:00:00]", kStampLength);
    PutTwoDigits(t_stamp + 2, c.day);
    PutTwoDigits(t_stamp + 5, c.month);
    PutTwoDigits(t_stamp + 8, c.year % 100);
    PutTwoDigits(t_stamp + 11, c.hour);
    PutTwoDigits(t_stamp + 14, c.minute);
    PutTwoDigits(t_stamp + 17, c.second);
    t_stamp_second = now;
  }
  return t_stamp;
}

// Formats at most kMaxMessage characters of the message into `out` (which has room for
// kMaxMessage + 1 bytes); a longer message is cut. Returns the length written.
size_t FormatMessage(char* out, const char* format, va_list args) {
  if (!format) {
    out[0] = '\0';
    return 0;
  }
  const int n = std::vsnprintf(out, CLog::kMaxMessage + 1, format, args);
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < CLog::kMaxMessage ? static_cast<size_t>(n) : CLog::kMaxMessage;
}

// "0[dd/mm/yy hh:mm:ss]" + message + CR LF into `line`; returns the length without CR LF.
size_t FormatLine(char* line, const char* format, va_list args) {
  std::memcpy(line, Stamp(), kStampLength);
  const size_t n = kStampLength + FormatMessage(line + kStampLength, format, args);
  line[n] = '\r';
  line[n + 1] = '\n';
  line[n + 2] = '\0';
  return n;
}

std::string IndexedName(const char* prefix, int32_t index) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%2.2d.log", prefix, static_cast<int>(index));
  return name;
}

int32_t NextIndex(int32_t index, int32_t count) { return index < count ? index + 1 : 1; }

bool AppendToFile(const std::string& path, const char* data, size_t length, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, length, f) == length;
  return std::fclose(f) == 0 && ok;
}

std::atomic<CLog*> g_installed{nullptr};

}  // namespace

CLog::CLog(LogProgram program, const std::string& workdir, ProcessContext* context)
    : program_(program),
      workdir_(workdir),
      context_(context ? context : &Process()) {
  ini_ = InWorkdir(IsGateway() ? kIniBMorvanta : kIniSkelvane);
  RelerNiveis();
  directory_ = profile::ReadText(ini_, kDebug, "NomeDiretorioLog", "bkp", kDirectoryCapacity);
  qtd_max_log_ = profile::ReadInt(ini_, kDebug, "QtdMaxLog", 5);
  indice_log_ = profile::ReadInt(ini_, kDebug, "IndiceLog", 1);
  tam_max_log_ = profile::ReadInt(ini_, kDebug, "TamMaxLog", kDefaultTamMaxLog);

  std::lock_guard<std::mutex> lock(mutex_);
  // A file below the size limit is continued; a full one moves the rotation on.
  const int64_t size = FileSize(FilePath(indice_log_));
  if (size >= 0 && size >= tam_max_log_) AdvanceIndex();
  OpenCurrent();
}

CLog::CLog(SilentTag) : silent_(true) {}

CLog::~CLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

CLog& CLog::Silent() {
  static CLog silent{SilentTag{}};
  return silent;
}

std::string CLog::InWorkdir(const std::string& relative) const {
  const std::string p = NormalisePath(relative);
  if (workdir_.empty() || (!p.empty() && p[0] == '/')) return p;
  return workdir_ + "/" + p;
}

std::string CLog::FilePath(int32_t index) const {
  // The directory is looked up without regard to case ("Bkp" finds an existing "bkp").
  const std::string dir = ResolveNoCase(InWorkdir(directory_));
  return dir + "/" + IndexedName(IsGateway() ? "LogB" : "LogSK", index);
}

void CLog::OpenCurrent() {
  // The log makes its own directory, so that a first start logs from its first line.
  MakeDirectories(ResolveNoCase(InWorkdir(directory_)));
  path_ = FilePath(indice_log_);
  file_ = std::fopen(path_.c_str(), "ab");
  const int64_t size = FileSize(path_);
  current_size_ = size > 0 ? size : 0;
  last_open_attempt_ = NowSeconds();
}

// The INI write happens under the log's lock: the configuration layer never logs.
void CLog::AdvanceIndex() {
  indice_log_ = NextIndex(indice_log_, qtd_max_log_);
  profile::WriteInt(ini_, kDebug, "IndiceLog", indice_log_);
  std::remove(FilePath(indice_log_).c_str());
}

void CLog::Rotate() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  AdvanceIndex();
  OpenCurrent();
}

std::string CLog::current_path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

bool CLog::LevelPasses(int level) const {
  const int16_t nivel = nivel_log_.load(std::memory_order_relaxed);
  if (IsGateway()) {
    return static_cast<uint32_t>(level) <= static_cast<uint32_t>(static_cast<int32_t>(nivel));
  }
  return static_cast<int16_t>(level) <= nivel;
}

bool CLog::EchoReady() const { return context_->window_ready(); }

void CLog::Echo(const char* text, size_t length) const {
  IWindowSink* window = context_->window();
  if (!window) return;
  try {
    window->SendText(std::string_view(text, length));
  } catch (...) {
    // The window's trouble never reaches the caller of the log.
  }
}

void CLog::Grava(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  GravaV(level, format, args);
  va_end(args);
}

void CLog::GravaV(int level, const char* format, va_list args) {
  if (silent_) return;
  if (grava_ln01_.load(std::memory_order_relaxed) == 0 && level != 1) return;
  const bool write = LevelPasses(level);
  const bool echo = level == 1 && EchoReady();
  if (!write && !echo) return;

  BufferLease lease;
  char* line = lease.get();
  if (!line) return;
  const size_t length = FormatLine(line, format, args);

  if (write) {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      // A file that could not be opened is tried again now and then, rather than
      // losing every line until the next restart.
      if (!file_) {
        const time_t now = NowSeconds();
        if (now - last_open_attempt_ >= kReopenSeconds || now < last_open_attempt_) OpenCurrent();
      }
      if (file_) {
        current_size_ += static_cast<int64_t>(std::fwrite(line, 1, length + 2, file_));
        std::fflush(file_);
        if (current_size_ > tam_max_log_) Rotate();
      }
    } catch (...) {
      // A failed write loses this line only.
    }
  }
  if (echo) Echo(line, length);
}

void CLog::GravaCritico(const char* format, ...) {
  if (silent_ || !IsGateway()) return;
  BufferLease lease;
  char* line = lease.get();
  if (!line) return;
  va_list args;
  va_start(args, format);
  const size_t length = FormatLine(line, format, args);
  va_end(args);
  {
    std::lock_guard<std::mutex> lock(side_files_mutex_);
    int32_t index = profile::ReadInt(ini_, kDebug, "IndiceLogCritico", 1);
    const int32_t max_size = profile::ReadInt(ini_, kDebug, "TamMaxLog", kDefaultTamMaxLog);
    // Five files whatever QtdMaxLog says.
    const int64_t size = FileSize(InWorkdir(IndexedName("LogBC", index)));
    if (size >= 0 && size >= max_size) {
      index = index >= kCriticalFiles ? 1 : index + 1;
      profile::WriteInt(ini_, kDebug, "IndiceLogCritico", index);
      std::remove(InWorkdir(IndexedName("LogBC", index)).c_str());
    }
    AppendToFile(InWorkdir(IndexedName("LogBC", index)), line, length + 2, "ab");
  }
  if (EchoReady()) Echo(line, length);
}

void CLog::GravaDHSat(const char* text) {
  if (silent_ || !IsGateway()) return;
  if (profile::ReadInt(ini_, "Config", "GravaDHSat", 1) == 0) return;
  std::lock_guard<std::mutex> lock(side_files_mutex_);
  const std::string dir = ResolveNoCase(InWorkdir("Bkp"));
  MakeDirectories(dir);
  auto journal = [&dir](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/DHSat%02d.log", n);
    return dir + name;
  };
  if (FileSize(journal(0)) > kJournalMaxSize) {
    for (int n = kJournalLastIndex - 1; n >= 0; --n) std::rename(journal(n).c_str(), journal(n + 1).c_str());
    AppendToFile(journal(0), "", 0, "wb");
  }
  AppendToFile(journal(0), text ? text : "", text ? std::strlen(text) : 0, "ab");
}

void CLog::EnviaPainel(char channel, const char* format, ...) {
  if (silent_ || !EchoReady()) return;
  if (!IsGateway() && channel != '4') return;
  BufferLease lease;
  char* text = lease.get();
  if (!text) return;
  text[0] = channel;
  va_list args;
  va_start(args, format);
  const size_t length = 1 + FormatMessage(text + 1, format, args);
  va_end(args);
  Echo(text, length);
}

void CLog::SinalizaBackup(bool on) {
  if (silent_ || !IsGateway() || !EchoReady()) return;
  Echo(on ? "1" : "2", 1);
}

void CLog::RelerNiveis() {
  if (silent_) return;
  nivel_log_.store(static_cast<int16_t>(profile::ReadInt(ini_, kDebug, "NivelLog", 1)),
                   std::memory_order_relaxed);
  grava_ln01_.store(static_cast<int16_t>(profile::ReadInt(ini_, kDebug, "GravaLN01", 0)),
                    std::memory_order_relaxed);
}

CLog& Log() {
  CLog* log = g_installed.load(std::memory_order_acquire);
  return log ? *log : CLog::Silent();
}

void InstallLog(CLog* log) { g_installed.store(log, std::memory_order_release); }
