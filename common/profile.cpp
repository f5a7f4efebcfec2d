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

// The value of [section] key, or nothing when the file, section or key is missing.
bool Lookup(const std::string& file, const char* section, const char* key, std::string& value) {
  if (!section || !key) return false;
  std::string content;
  if (!ReadFile(ResolveNoCase(file), content)) return false;
  Location loc = Locate(content, Trim(section), Trim(key));
  if (!loc.key_found) return false;
  value.assign(loc.value);
  return true;
}

// Holds the advisory lock that serialises the writers of one file, in this process
// and in others. The lock lives on a companion file, because the data file itself is
// replaced by every write. Its name is in lower case so that writers naming the file
// in different cases still meet on the same lock.
class WriteLock {
 public:
  explicit WriteLock(const std::string& lock_path) {
    fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    int rc;
    do {
      rc = flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) close(fd_);  // closing the only descriptor releases the lock
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

}  // namespace

int32_t ReadInt(const std::string& file, const char* section, const char* key, int32_t def) {
  std::string value;
  if (!Lookup(NormalisePath(file), section, key, value) || value.empty()) return def;
  // Decimal with optional sign; what follows the digits is ignored. Digits beyond 32
  // bits wrap, so a value written as its unsigned 32-bit pattern reads back as the
  // signed number (4293241876 -> -1725420).
  size_t i = 0;
  bool negative = false;
  if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
  uint32_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    magnitude = magnitude * 10u + static_cast<uint32_t>(value[i] - '0');
  }
  if (negative) magnitude = 0u - magnitude;
  return static_cast<int32_t>(magnitude);
}

std::string ReadText(const std::string& file, const char* section, const char* key, const char* def,
                     size_t capacity) {
  std::string value;
  if (!Lookup(NormalisePath(file), section, key, value)) value = def ? def : "";
  if (capacity == 0) return std::string();
  if (value.size() > capacity - 1) value.resize(capacity - 1);
  return value;
}

bool WriteText(const std::string& file, const char* section, const char* key, const std::string& value) {
  if (!section || !key) return false;
  const std::string_view sect = Trim(section);
  const std::string_view name = Trim(key);
  // A line break in any part would add lines of its own to the file.
  if (sect.empty() || name.empty() || HasLineBreak(sect) || HasLineBreak(name) || HasLineBreak(value) ||
      sect.find(']') != sect.npos || name.find('=') != name.npos || name.front() == '[' ||
      name.front() == ';') {
    return false;
  }

  const std::string norm = NormalisePath(file);
  const size_t slash = norm.rfind('/');
  const std::string dir = ResolveNoCase(slash == std::string::npos ? "." : norm.substr(0, slash + 1));
  const std::string base = slash == std::string::npos ? norm : norm.substr(slash + 1);
  if (base.empty()) return false;
  const std::string lower = ToLowerAscii(base);
  const std::string dir_prefix = dir.back() == '/' ? dir : dir + "/";

  WriteLock lock(dir_prefix + lower + ".lock");
  if (!lock.held()) return false;

  // Resolved under the lock: a writer that created the file in another case just
  // before us is found. A symbolic link is written through, not replaced.
  std::string target = ResolveNoCase(base, dir);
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
  if (exists && updated == old) return true;

  // Write a complete new file beside the old one and rename it over: a reader sees
  // the old file or the new one, never a mixture, and a crash leaves the old one.
  // There is no fsync: the rename makes each write atomic, and what a power cut may
  // lose is the last few writes, which the programs' marks tolerate.
  const size_t target_slash = target.rfind('/');
  const std::string target_dir = target_slash == std::string::npos ? std::string() : target.substr(0, target_slash + 1);
  const std::string temp = target_dir + "." + lower + ".tmp";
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
