#include "common/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `dir` + "/" + `name`, where an empty `dir` stands for the current directory.
std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

// The entry of `dir` whose name matches `name` without regard to case. When several
// match (possible on a case-sensitive disk), the smallest name wins, so the choice
// does not depend on the directory's order.
bool FindNoCase(const std::string& dir, std::string_view name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (const dirent* e = readdir(d)) {
    std::string_view candidate(e->d_name);
    if (!EqualsNoCase(candidate, name)) continue;
    if (!any || candidate < found) found.assign(candidate);
    any = true;
  }
  closedir(d);
  return any;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

std::string NormalisePath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string ResolveNoCase(const std::string& path, const std::string& base) {
  const std::string p = NormalisePath(path);
  const bool absolute = !p.empty() && p.front() == '/';
  const std::string start = absolute ? std::string("/") : NormalisePath(base);
  if (p.empty()) return start;

  // The usual case: the path exists exactly as written, one system call.
  const std::string exact = absolute ? p : Join(start, p);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return exact;

  std::string current = start;
  bool missing = false;  // once a component is missing, the rest cannot exist
  size_t pos = absolute ? 1 : 0;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string_view component(p.data() + pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) continue;
    std::string next = Join(current, component);
    if (!missing && component != "." && component != ".." && lstat(next.c_str(), &st) != 0) {
      std::string found;
      if (FindNoCase(current, component, found)) {
        next = Join(current, found);
      } else {
        missing = true;
      }
    }
    current = std::move(next);
  }
  if (p.back() == '/' && !current.empty() && current.back() != '/') current += '/';
  return current;
}

bool FileExistsNoCase(const std::string& path, const std::string& base) {
  struct stat st;
  return stat(ResolveNoCase(path, base).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(NormalisePath(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool MakeDirectories(const std::string& path) {
  // An existing directory spelt in another case ("Bkp" for "bkp") is used as it is.
  std::string resolved = ResolveNoCase(path);
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  if (resolved.empty()) return false;

  struct stat st;
  if (stat(resolved.c_str(), &st) == 0) return S_ISDIR(st.st_mode);

  // Create each missing level in turn; a level made meanwhile by someone else is fine.
  size_t pos = resolved.front() == '/' ? 1 : 0;
  while (true) {
    size_t slash = resolved.find('/', pos);
    std::string level = resolved.substr(0, slash);
    if (!level.empty() && mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
