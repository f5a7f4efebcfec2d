#include "common/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "common/files.h"

// File format, as read and written here:
//   [Section]            section header; text after ']' is ignored
//   Key=Value            blanks around the key and the value are trimmed
//   ; comment            kept as it stands when the file is rewritten
// Lines of any other shape are ignored on reading and kept on writing. A key before
// the first section belongs to no section. A section that appears twice is searched
// in both places, and the first occurrence of a key wins; a new key goes to the end of
// the section's first occurrence. An existing file keeps its line ends
// (CR LF or LF, taken from its first line); a new file is written with CR LF, like
// the files the programs' operators are used to. A UTF-8 byte-order mark is skipped.

namespace profile {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Where a key is, or where it would go.
struct Location {
  bool key_found = false;
  size_t line_begin = 0;      // the key's line (when found)
  size_t line_end = 0;        // end of that line, before its line end
  std::string_view key_text;  // the key as spelt in the file
  std::string_view value;     // trimmed value
  bool section_found = false;
  size_t insert_at = 0;  // just past the last non-blank line of the first matching section
};

Location Locate(std::string_view content, std::string_view section, std::string_view key) {
  Location loc;
  size_t pos = content.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
  bool in_section = false;
  bool in_first_section = false;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
    size_t end = nl == std::string_view::npos ? content.size() : nl;
    if (end > pos && content[end - 1] == '\r') --end;
    std::string_view line = Trim(content.substr(pos, end - pos));

    if (!line.empty() && line.front() == '[') {
      size_t close = line.find(']');
      std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      in_section = EqualsNoCase(name, section);
      in_first_section = in_section && !loc.section_found;
      if (in_first_section) {
        loc.section_found = true;
        loc.insert_at = next;
      }
    } else if (in_section && !line.empty() && line.front() != ';') {
      size_t eq = line.find('=');
      if (eq != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, eq)), key)) {
        loc.key_found = true;
        loc.line_begin = pos;
        loc.line_end = end;
        loc.key_text = Trim(line.substr(0, eq));
        loc.value = Trim(line.substr(eq + 1));
        return loc;
      }
    }
    if (in_first_section && !line.empty()) loc.insert_at = next;
    pos = next;
  }
  return loc;
}

// The whole file, or false when it cannot be read (missing, a directory ...).
bool ReadFile(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out.clear();
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  while (true) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(used);
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The names around one INI file: its directory (resolved without regard to case), its
// name as the caller wrote it, and its lock file. The lock file's name is in lower
// case, so that callers naming the file in different cases meet on the same lock.
struct FileNames {
  std::string dir;
  std::string base;
  std::string lock;
};

bool NamesFor(const std::string& file, FileNames& names) {
  const std::string norm = NormalisePath(file);
  const size_t slash = norm.rfind('/');
  names.dir = ResolveNoCase(slash == std::string::npos ? "." : norm.substr(0, slash + 1));
  names.base = slash == std::string::npos ? norm : norm.substr(slash + 1);
  if (names.base.empty() || names.dir.empty()) return false;
  names.lock = names.dir + (names.dir.back() == '/' ? "" : "/") + ToLowerAscii(names.base) + ".lock";
  return true;
}

// An advisory lock on the companion lock file: exclusive for a writer, shared for a
// reader. It serialises the writers of one file in this process and in others (each
// lock has its own open file, so threads exclude each other too), and keeps readers
// out while a value is overwritten in place. The lock cannot live on the data file,
// which a write may replace.
class FileLock {
 public:
  FileLock(const std::string& path, int operation, bool create) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd_ < 0) return;
    int rc;
    do {
      rc = flock(fd_, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The value of [section] key, or nothing when the file, section or key is missing.
bool Lookup(const std::string& file, const char* section, const char* key, std::string& value) {
  FileNames names;
  if (!section || !key || !NamesFor(file, names)) return false;
  const std::string path = ResolveNoCase(names.base, names.dir);
  std::string content;
  bool read;
  {
    FileLock lock(names.lock, LOCK_SH, false);
    read = ReadFile(path, content);
    if (!lock.held() && access(names.lock.c_str(), F_OK) == 0) {
      // No writer had ever written when we looked, but one has started since and may
      // have overwritten a value in place while we read: read again under its lock.
      FileLock again(names.lock, LOCK_SH, false);
      read = ReadFile(path, content);
    }
  }
  return read && text::Find(content, section, key, value);
}

// Overwrites the bytes in which `updated` differs from `old` (same length), when they
// lie within one 512-byte block: one small write that readers, who hold the shared
// lock, never see half done, and that a power cut cannot split either. The file keeps
// its blocks, so no crash can leave it empty.
bool OverwriteInPlace(const std::string& path, const std::string& old, const std::string& updated) {
  if (old.size() != updated.size()) return false;
  size_t first = 0;
  while (first < old.size() && old[first] == updated[first]) ++first;
  if (first == old.size()) return true;
  size_t last = old.size() - 1;
  while (old[last] == updated[last]) --last;
  if (first / 512 != last / 512) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t length = last - first + 1;
  ssize_t n;
  do {
    n = pwrite(fd, updated.data() + first, length, static_cast<off_t>(first));
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n == static_cast<ssize_t>(length);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

}  // namespace

namespace text {

bool Find(std::string_view content, std::string_view section, std::string_view key, std::string& value) {
  Location loc = Locate(content, Trim(section), Trim(key));
  if (!loc.key_found) return false;
  value.assign(loc.value);
  return true;
}

int32_t ToInt(std::string_view value) {
  // Decimal with optional sign; what follows the digits is ignored. Digits beyond 32
  // bits wrap, so a value written as its unsigned 32-bit pattern reads back as the
  // signed number (4293241876 -> -1725420).
  value = Trim(value);
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  uint32_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    magnitude = magnitude * 10u + static_cast<uint32_t>(value[i] - '0');
  }
  if (negative) magnitude = 0u - magnitude;
  return static_cast<int32_t>(magnitude);
}

bool Set(std::string& content, std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view sect = Trim(section);
  const std::string_view name = Trim(key);
  // A line break in any part would add lines of its own to the file.
  if (sect.empty() || name.empty() || HasLineBreak(sect) || HasLineBreak(name) || HasLineBreak(value) ||
      sect.find(']') != sect.npos || name.find('=') != name.npos || name.front() == '[' ||
      name.front() == ';') {
    return false;
  }
  const std::string& old = content;
  std::string_view eol = "\r\n";
  size_t first_nl = old.find('\n');
  if (first_nl != std::string::npos && (first_nl == 0 || old[first_nl - 1] != '\r')) eol = "\n";

  Location loc = Locate(old, sect, name);
  std::string updated;
  updated.reserve(old.size() + sect.size() + name.size() + value.size() + 8);
  if (loc.key_found) {
    updated.append(old, 0, loc.line_begin);
    updated.append(loc.key_text).append("=").append(value);
    updated.append(old, loc.line_end, std::string::npos);
  } else {
    const size_t at = loc.section_found ? loc.insert_at : old.size();
    updated.append(old, 0, at);
    const bool has_text = updated.size() > (old.starts_with(kBom) ? kBom.size() : 0);
    if (has_text && updated.back() != '\n') updated.append(eol);
    if (!loc.section_found) {
      if (has_text) updated.append(eol);  // a blank line between sections
      updated.append("[").append(sect).append("]").append(eol);
    }
    updated.append(name).append("=").append(value).append(eol);
    updated.append(old, at, std::string::npos);
  }
  content = std::move(updated);
  return true;
}

}  // namespace text

int32_t ReadInt(const std::string& file, const char* section, const char* key, int32_t def) {
  std::string value;
  if (!Lookup(file, section, key, value) || value.empty()) return def;
  return text::ToInt(value);
}

std::string ReadText(const std::string& file, const char* section, const char* key, const char* def,
                     size_t capacity) {
  std::string value;
  if (!Lookup(file, section, key, value)) value = def ? def : "";
  if (capacity == 0) return std::string();
  if (value.size() > capacity - 1) value.resize(capacity - 1);
  return value;
}

bool WriteText(const std::string& file, const char* section, const char* key, const std::string& value) {
  if (!section || !key) return false;
  std::string probe;  // names and value checked before any file is touched
  if (!text::Set(probe, section, key, value)) return false;
  FileNames names;
  if (!NamesFor(file, names)) return false;

  FileLock lock(names.lock, LOCK_EX, true);
  if (!lock.held()) return false;

  // Resolved under the lock: a writer that created the file in another case just
  // before us is found. A symbolic link is written through, not replaced.
  std::string target = ResolveNoCase(names.base, names.dir);
  struct stat st;
  const bool exists = lstat(target.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char* real = realpath(target.c_str(), nullptr);
    if (!real) return false;
    target = real;
    free(real);
    if (stat(target.c_str(), &st) != 0) return false;
  }
  std::string old;
  if (exists && !ReadFile(target, old)) return false;
  std::string updated = old;
  if (!text::Set(updated, section, key, value)) return false;
  if (exists && updated == old) return true;

  // The counters written before every event keep their length almost always: their
  // digits are overwritten where they stand.
  if (exists && OverwriteInPlace(target, old, updated)) return true;

  // Otherwise a complete new file is written beside the old one and renamed over it:
  // a reader sees the old file or the new one, never a mixture, and a crash leaves the
  // old one. There is no fsync (it would cost milliseconds per write); a power cut may
  // lose the last writes, which the programs' marks tolerate, and the file system
  // writes a file renamed over another before the rename itself, so the file is not
  // found empty.
  const size_t target_slash = target.rfind('/');
  const std::string target_dir = target_slash == std::string::npos ? std::string() : target.substr(0, target_slash + 1);
  const std::string temp = target_dir + "." + ToLowerAscii(names.base) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, updated);
  if (ok && exists) ok = fchmod(fd, st.st_mode & 07777) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace profile
