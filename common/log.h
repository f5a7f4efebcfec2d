#pragma once
// The process log: rotating text files in the log directory, the gateway's critical
// log and satellite-time journal, and the echo of important lines to the main window.
//
// Line format: "0[dd/mm/yy hh:mm:ss]text" + CR LF, local time. Settings come from the
// [Debug] section of the program's INI file (BMorvanta.ini, or Skelvane.ini for the
// replication client). Formatting uses per-thread fixed buffers: no allocation per call;
// a message longer than the limits is cut, never refused.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

class ProcessContext;

enum class LogProgram {
  Gateway,   // BMorvanta.ini, files LogBnn.log, unsigned level comparison
  Skelvane,  // Skelvane.ini, files LogSKnn.log, 16-bit level comparison, window channel "4" only
};

class CLog {
 public:
  static constexpr size_t kMaxMessage = 179999;  // characters of one formatted message
  static constexpr size_t kMaxLine = 189999;     // characters of a whole line

  // Reads the [Debug] keys of the program's INI file in `workdir` (empty: the current
  // directory) and opens the current file. Relative paths are taken from `workdir`.
  // `context` (default: the process context) gives the window and its ready flag.
  explicit CLog(LogProgram program = LogProgram::Gateway, const std::string& workdir = "",
                ProcessContext* context = nullptr);
  virtual ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  void Grava(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void GravaV(int level, const char* format, va_list args);
  // Gateway only: never filtered.
  void GravaCritico(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Gateway only: appends `text` unchanged to the satellite-time journal.
  void GravaDHSat(const char* text);
  // Window only, no file: `channel` '3', '4' or '5' in front of the formatted text.
  void EnviaPainel(char channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Window only: "1" (backup on) or "2" (off).
  void SinalizaBackup(bool on);
  // Re-reads NivelLog and GravaLN01.
  void RelerNiveis();

  LogProgram program() const { return program_; }
  const std::string& workdir() const { return workdir_; }
  std::string current_path() const;

  // A log that writes nothing anywhere: what Log() gives before a program installs one.
  static CLog& Silent();

 private:
  struct SilentTag {};
  explicit CLog(SilentTag);

  bool IsGateway() const { return program_ == LogProgram::Gateway; }
  bool LevelPasses(int level) const;
  // Sends a text to the window when a window is set; what the window throws is dropped.
  void Echo(const char* text, size_t length) const;
  bool EchoReady() const;
  // Resolves the log directory, creates it when missing and opens the current file
  // for appending; the size counted from there is the file's size.
  void OpenCurrent();  // under mutex_
  void Rotate();       // under mutex_
  // Next index (wrapping after QtdMaxLog), written back to the INI file; its old file is deleted.
  void AdvanceIndex();  // under mutex_
  std::string FilePath(int32_t index) const;
  std::string InWorkdir(const std::string& relative) const;

  LogProgram program_ = LogProgram::Gateway;
  std::string workdir_;
  std::string ini_;
  ProcessContext* context_ = nullptr;
  bool silent_ = false;

  // Read on every call before any formatting, so they are atomics.
  std::atomic<int16_t> grava_ln01_{0};
  std::atomic<int16_t> nivel_log_{1};

  std::string directory_;  // NomeDiretorioLog as configured
  int32_t indice_log_ = 1;
  int32_t tam_max_log_ = 10000000;
  int32_t qtd_max_log_ = 5;
  int64_t current_size_ = 0;

  mutable std::mutex mutex_;  // file_, path_, current_size_, indice_log_
  std::FILE* file_ = nullptr;
  std::string path_;
  time_t last_open_attempt_ = 0;

  // Serialises the read-advance-write of the critical log index and the journal's
  // renaming, so that two threads never rotate the same files at once.
  std::mutex side_files_mutex_;
};

// The process-wide log: the one a program installed, else CLog::Silent().
CLog& Log();
// Installs the process-wide log (nullptr: back to the silent one). The caller keeps it alive.
void InstallLog(CLog* log);
