#include "common/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/files.h"

namespace {

// A mutex name such as "@@@ BMorvanta @@@" as a file name: letters, digits, '-', '_'
// and '.' are kept, everything else becomes '_'.
std::string LockFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.';
    out += keep ? c : '_';
  }
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out + ".lock";
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& name, const std::string& directory) {
  std::string dir = directory;
  if (dir.empty()) {
    const char* env = std::getenv("MORVANTA_LOCK_DIR");
    dir = (env && *env) ? env : "";
  }
  if (dir.empty()) {
    // The shared default is open to every user, like /tmp, so that whoever starts a
    // program later can still take or test the lock.
    dir = "/tmp/morvanta-locks";
    if (mkdir(dir.c_str(), 0777) == 0) chmod(dir.c_str(), 01777);
  }
  dir = NormalisePath(dir);
  MakeDirectories(dir);
  path_ = dir + (dir.back() == '/' ? "" : "/") + LockFileName(name);

  // Read-only is enough to lock, so a file another user created still serves.
  // Close-on-exec: a program started later must not inherit the lock and keep it
  // after this process is gone.
  fd_ = open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  int rc;
  do {
    rc = flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    held_ = true;
    return;
  }
  if (errno != EWOULDBLOCK) error_ = errno;
  close(fd_);
  fd_ = -1;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) close(fd_);
}
