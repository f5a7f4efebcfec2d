#pragma once
// The external synchronisation program AtzTolvenic.exe, started from the gateway's
// working directory every [Config] TimeoutTolvenic minutes unless a copy is still
// running. The gateway never waits for it and never reads its result.
#include <cstdint>
#include <string>

class CExecWGet {
 public:
  // `diretorio`: where the program is and runs (empty: the current directory).
  explicit CExecWGet(std::string diretorio = "") : diretorio_(std::move(diretorio)) {}
  virtual ~CExecWGet() = default;
  // Starts "<directory>/AtzTolvenic.exe" detached; false when it could not be started
  // (the caller ignores it: the next run comes after the interval).
  bool Executa() const;

 private:
  std::string diretorio_;
};

// Running processes whose names contain this (without regard to case).
inline constexpr const char* kNomeProcessoTolvenic = "AtzTolvenic";
// Shortest pause between two runs, also when TimeoutTolvenic is 0.
inline constexpr uint32_t kPausaMinimaTolvenicMs = 1000;

// The thread body: until Process().stop_event is set, waits the interval and then starts
// the program unless a copy runs. `workdir` holds BMorvanta.ini and the program (empty:
// the current directory). Returns 0.
int SincronizaTolvenic(const std::string& workdir = "");
