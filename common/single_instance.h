#pragma once
// The programs' named mutex: an advisory lock on a file named after the mutex,
// held for the life of the process. The kernel drops it when the process dies, so a
// crashed instance never blocks the next start.
#include <memory>
#include <string>

class SingleInstanceLock {
 public:
  // Takes the lock named `name` (any text; it is turned into a file name) in
  // `directory` (default: $MORVANTA_LOCK_DIR, else /tmp/morvanta-locks).
  // already_running() tells whether another process holds it.
  explicit SingleInstanceLock(const std::string& name, const std::string& directory = "");
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // Also true when the lock could not be taken at all (error() tells why): the
  // program then refuses to start rather than risk running twice.
  bool already_running() const { return !held_; }
  // errno of a failure to create or lock the file; 0 when the lock is held or merely
  // held by another process.
  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool held_ = false;
  int error_ = 0;
};
