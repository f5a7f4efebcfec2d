#pragma once
// A program of the project started in the background by a test: its output and errors
// go to files, it can be waited for with a limit, signalled, and it is killed when the
// object goes away.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class Processo {
 public:
  Processo() = default;
  ~Processo();
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  // Starts `programa` with `args`; `env` ("NAME=value") comes before (and so wins over)
  // this process's environment. Standard input is /dev/null; output and errors are
  // appended to `saida` and `erros`. False when it could not be started.
  bool Inicia(const std::string& programa, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const std::string& saida, const std::string& erros);

  bool Rodando();
  // Waits for the end: the exit code, 128 + the signal that ended it, or -1 when it did
  // not end within `limite` (it keeps running).
  int Espera(std::chrono::milliseconds limite);
  // Sends `sinal` and waits as Espera; a program still running after `limite` is killed
  // (the result is then -1).
  int Para(int sinal, std::chrono::milliseconds limite);
  pid_t pid() const { return pid_; }
  // The result of the ended program (as Espera), -1 while it runs or before it started.
  int Codigo() const { return codigo_; }

 private:
  pid_t pid_ = -1;
  int codigo_ = -1;
};

// The program `origem` copied to `destino` (a name the gateway's single-instance test
// does not count as the gateway). Returns `destino`.
std::string CopiaPrograma(const std::string& origem, const std::string& destino);
