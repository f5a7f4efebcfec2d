/*
 * Runs a program to completion with fork and execv. Its standard input is read from a temporary
 * file holding the given text, and its output and errors go to two further temporary files that
 * are read back after it ends. All three files are then unlinked. The exit code is kept only when
 * the program exits normally; otherwise it stays -1. RunTool is RunProgram with the tool's path
 * built from MORVANTA_BIN_DIR and the TempDir as working directory.
 */
#include "tests/support/tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

// A file of its own for each stream: the program's output never waits on a pipe we are
// not reading yet.
std::string TempFile(const char* what) {
  std::string path = "/tmp/morvanta-run-" + std::string(what) + "-XXXXXX";
  // mkstemp creates the file and fills in the X's; only the name is kept, and the child reopens
  // the file by that name.
  int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

std::string Slurp(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

void WriteAll(const std::string& path, const std::string& text) {
  // Without O_CREAT the file must already exist, which TempFile ensures.
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    // Loops because write may store fewer bytes than asked.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workdir, const std::string& input) {
  const std::string in = TempFile("in"), out = TempFile("out"), err = TempFile("err");
  WriteAll(in, input);
  ProgramRun run;
  pid_t pid = fork();
  if (pid == 0) {
    int fd_in = open(in.c_str(), O_RDONLY);
    int fd_out = open(out.c_str(), O_WRONLY | O_TRUNC);
    int fd_err = open(err.c_str(), O_WRONLY | O_TRUNC);
    // A failure to redirect a stream or to change directory ends the child with 127, the same code
    // a failed execv gives, so callers see 127 whenever the program did not run.
    if (fd_in < 0 || fd_out < 0 || fd_err < 0 || dup2(fd_in, 0) < 0 || dup2(fd_out, 1) < 0 ||
        dup2(fd_err, 2) < 0 || (!workdir.empty() && chdir(workdir.c_str()) != 0)) {
      // _exit skips the atexit handlers and stdio flushes of the copy of the test process.
      _exit(127);
    }
    std::vector<char*> argv;
    // execv takes char* const[] but does not modify the strings, so casting away const from the
    // caller's strings is enough.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    pid_t done;
    do {
      done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    // A child ended by a signal leaves code at -1; if fork fails, no wait happens and the output
    // files are read back empty.
    if (done == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  }
  // The files are read only after the child has ended, so they hold all of its output.
  run.out = Slurp(out);
  run.err = Slurp(err);
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

ProgramRun RunTool(const TempDir& workdir, const std::vector<std::string>& args, const std::string& input) {
  return RunProgram(std::string(MORVANTA_BIN_DIR) + "/morvanta-tool", args, workdir.path(), input);
}
