/*
 * Starts a program in the background with posix_spawn and tracks it through two fields: pid_ is
 * positive only while a started child has not yet been reaped, and codigo_ holds its result once
 * it has been. Inicia builds argv and envp from owned strings, putting the caller's entries ahead
 * of the inherited environment, and redirects the three standard streams. Rodando polls with
 * WNOHANG; Espera polls Rodando until a deadline; Para signals and falls back to SIGKILL. The
 * destructor calls Para, so a child still running when the object goes away is killed and reaped.
 */
#include "tests/support/processo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

// The process environment that Inicia appends after the caller's entries; POSIX leaves declaring
// it to the program.
extern char** environ;

namespace {

// Turns a waitpid status into one number: the exit code for a normal exit, otherwise 128 plus the
// signal, so a child ended by SIGKILL (9) gives 137.
int Resultado(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

Processo::~Processo() {
  // Only a child that has not been reaped is signalled; the ten-second limit bounds the wait
  // before the final forced kill.
  if (pid_ > 0) Para(SIGKILL, std::chrono::seconds(10));
}

bool Processo::Inicia(const std::string& programa, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& saida, const std::string& erros) {
  // A second start is refused while a previous child is still tracked, so pid_ never loses a
  // process it has not reaped.
  if (pid_ > 0) return false;
  std::vector<std::string> argv_texto = {programa};
  argv_texto.insert(argv_texto.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into argv_texto, which must stay alive and unchanged until posix_spawn has
  // returned.
  for (auto& a : argv_texto) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texto = env;
  for (char** e = environ; *e; ++e) env_texto.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_texto) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // File actions run in the child before the program starts; O_APPEND lets several runs write into
  // the same output files without overwriting one another.
  posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, saida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, erros.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so programa must be a path; rc is an error number, not a
  // value in errno.
  const int rc = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  if (rc != 0) return false;
  pid_ = pid;
  // Clears the previous run's result so Codigo reads -1 while this child runs.
  codigo_ = -1;
  return true;
}

bool Processo::Rodando() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Any return other than the child's pid is treated as still running; 0 means it has not ended
  // yet.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  codigo_ = Resultado(status);
  // Once reaped, the pid is forgotten so no later call waits on it again.
  pid_ = -1;
  return false;
}

int Processo::Espera(std::chrono::milliseconds limite) {
  // The deadline uses steady_clock, so changes to the wall clock do not shorten or stretch the
  // wait.
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (Rodando()) {
    if (std::chrono::steady_clock::now() >= fim) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return codigo_;
}

int Processo::Para(int sinal, std::chrono::milliseconds limite) {
  // With no child, this returns the last result, or -1 if nothing ever ended.
  if (pid_ <= 0) return codigo_;
  kill(pid_, sinal);
  if (Espera(limite) >= 0 || pid_ <= 0) return codigo_;
  kill(pid_, SIGKILL);
  int status = 0;
  // A blocking wait after SIGKILL reaps the child, so it is not left as a zombie.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  codigo_ = -1;
  return -1;
}

std::string CopiaPrograma(const std::string& origem, const std::string& destino) {
  // Uses the throwing overload, so a failed copy raises std::filesystem::filesystem_error instead
  // of returning.
  std::filesystem::copy_file(origem, destino, std::filesystem::copy_options::overwrite_existing);
  return destino;
}
