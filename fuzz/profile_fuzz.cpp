// INI text as an operator or a crash may leave it: any bytes. Input layout: a first
// line "section|key|value", then the file's content.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/files.h"
#include "common/profile.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool FindOr(std::string_view content, std::string_view section, std::string_view key, std::string& value) {
  value.clear();
  return profile::text::Find(content, section, key, value);
}

// Another key's value must survive a write to [section] key.
void CheckUntouched(const std::string& before, const std::string& after, std::string_view section,
                    std::string_view key, std::string_view other_section, std::string_view other_key) {
  if (EqualsNoCase(TrimBlanks(section), TrimBlanks(other_section)) &&
      EqualsNoCase(TrimBlanks(key), TrimBlanks(other_key))) {
    return;
  }
  std::string v1, v2;
  bool f1 = FindOr(before, other_section, other_key, v1);
  bool f2 = FindOr(after, other_section, other_key, v2);
  if (f1 != f2 || v1 != v2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nl = input.find('\n');
  std::string_view header = input.substr(0, nl);
  std::string content(nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1));
  size_t bar1 = header.find('|');
  size_t bar2 = bar1 == std::string_view::npos ? bar1 : header.find('|', bar1 + 1);
  std::string_view section = header.substr(0, bar1);
  std::string_view key = bar1 == std::string_view::npos ? std::string_view() : header.substr(bar1 + 1, bar2 - bar1 - 1);
  std::string_view value = bar2 == std::string_view::npos ? std::string_view() : header.substr(bar2 + 1);

  std::string found;
  if (FindOr(content, section, key, found)) (void)profile::text::ToInt(found);
  (void)profile::text::ToInt(value);

  std::string updated = content;
  if (!profile::text::Set(updated, section, key, value)) {
    if (updated != content) std::abort();  // a refused write changes nothing
    return 0;
  }
  // What was written reads back, trimmed.
  if (!FindOr(updated, section, key, found) || found != TrimBlanks(value)) std::abort();
  // Writing the same value again changes nothing.
  std::string again = updated;
  if (!profile::text::Set(again, section, key, value) || again != updated) std::abort();
  // Neighbours keep their values.
  CheckUntouched(content, updated, section, key, section, "Probe");
  CheckUntouched(content, updated, section, key, "Probe", key);
  return 0;
}
