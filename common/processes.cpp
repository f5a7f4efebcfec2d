#include "common/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "common/files.h"

namespace {

std::string BaseName(std::string_view path) {
  std::string p = NormalisePath(std::string(path));  // argv[0] of a program run under Wine has '\'
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool ReadSmallFile(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t n;
  do {
    n = read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return false;
  out.assign(buf, static_cast<size_t>(n));
  return true;
}

// A process that has ended but is not yet reaped by its parent still has a process
// name: it is not running and does not count.
bool IsZombie(const std::string& pid_dir) {
  std::string stat;
  if (!ReadSmallFile(pid_dir + "/stat", stat)) return true;  // gone meanwhile
  size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return true;
  char state = stat[close_paren + 2];
  return state == 'Z' || state == 'X';
}

// The names a process goes by: the file name of its executable, that of argv[0], and
// its process name (for a script, the script's own name, where the executable is the
// interpreter). Any of them that cannot be read is left out.
std::vector<std::string> NamesOf(const std::string& pid_dir) {
  std::vector<std::string> names;
  char link[PATH_MAX];
  ssize_t n = readlink((pid_dir + "/exe").c_str(), link, sizeof link - 1);
  if (n > 0) {
    std::string_view exe(link, static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted)) exe.remove_suffix(kDeleted.size());
    names.push_back(BaseName(exe));
  }
  std::string text;
  if (ReadSmallFile(pid_dir + "/cmdline", text)) {
    names.push_back(BaseName(std::string_view(text.c_str())));  // up to the first NUL
  }
  if (ReadSmallFile(pid_dir + "/comm", text)) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    names.push_back(text);
  }
  return names;
}

// `path` itself when it names a file; otherwise the first match along PATH.
std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return ResolveNoCase(program);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return program;
}

[[noreturn]] void FailChild(int report_fd) {
  int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

}  // namespace

int CountProcessesNamed(const std::string& text) {
  const std::string wanted = ToLowerAscii(text);
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  int count = 0;
  while (const dirent* e = readdir(proc)) {
    const char* p = e->d_name;
    if (*p < '1' || *p > '9' || std::string_view(p).find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    const std::string pid_dir = std::string("/proc/") + p;
    if (IsZombie(pid_dir)) continue;
    for (const std::string& name : NamesOf(pid_dir)) {
      if (ToLowerAscii(name).find(wanted) != std::string::npos) {
        ++count;
        break;
      }
    }
  }
  closedir(proc);
  return count;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& working_directory) {
  // Everything the children need is prepared here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::string path = FindProgram(NormalisePath(program));
  if (!path.empty() && path.front() != '/') {
    // Relative to our directory, not to the working directory the child moves to.
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  const std::string workdir = working_directory.empty() ? std::string() : ResolveNoCase(working_directory);
  std::vector<std::string> argv_text;
  argv_text.push_back(path);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes
  // it (close-on-exec), so end-of-file means the program is running.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // The middle process: starts the program in a new session and leaves at once, so
    // the program is adopted by init and never becomes our zombie.
    close(report[0]);
    if (setsid() < 0) FailChild(report[1]);
    pid_t grandchild = fork();
    if (grandchild < 0) FailChild(report[1]);
    if (grandchild > 0) _exit(0);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) FailChild(report[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0) FailChild(report[1]);
    if (null_fd != STDIN_FILENO) {
      dup2(null_fd, STDIN_FILENO);
      close(null_fd);
    }
    // Nothing of ours beyond the standard streams goes to the program.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    execv(argv[0], argv.data());
    FailChild(report[1]);
  }

  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  return n == 0;
}
