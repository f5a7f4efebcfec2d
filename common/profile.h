#pragma once
// Configuration files: the three private-profile operations the programs use.
//
//  - A missing file, section or key yields the default; reading never creates a file.
//  - Integers are signed 32-bit decimal; text after the digits is ignored; a value that
//    is not a number reads as 0; an empty value reads as the default; digits beyond
//    32 bits wrap (4293241876 reads as -1725420).
//  - Text is cut to capacity - 1 characters (capacity counts the terminating zero).
//  - Writing creates the file and the section when missing and replaces the value.
//  - Section and key names compare without regard to case; blanks around names and
//    values are trimmed; ';' comment lines are kept when the file is rewritten.
//  - The file name is resolved without regard to case in its directory, and may be
//    written with '\' (".\BMorvanta.ini").
//  - Writes are atomic (a temporary file renamed over the old one) and serialised
//    across threads and processes by an advisory lock on a companion lock file
//    ("<name in lower case>.lock" beside it). There is no fsync: a power cut may lose
//    the last writes but never leaves a half-written file. A write that cannot be
//    made (directory missing, names or value that would break the file) returns
//    false and leaves the file as it was.
//  - Reads take no lock and always read the file, so a change by another process is
//    seen at once.
#include <cstdint>
#include <string>
#include <string_view>

namespace profile {

int32_t ReadInt(const std::string& file, const char* section, const char* key, int32_t def);
std::string ReadText(const std::string& file, const char* section, const char* key,
                     const char* def, size_t capacity);
bool WriteText(const std::string& file, const char* section, const char* key,
               const std::string& value);
inline bool WriteInt(const std::string& file, const char* section, const char* key, long value) {
  return WriteText(file, section, key, std::to_string(value));
}

// The same rules applied to the text of a whole file.
namespace text {
// The trimmed value of [section] key; false when the section or key is missing.
bool Find(std::string_view content, std::string_view section, std::string_view key, std::string& value);
// Sets [section] key to `value` in `content`, adding the section and key when
// missing. False, with `content` untouched, when a name is empty or the names or the
// value hold what would break the file's lines (line breaks, NUL, ']' in a section,
// '=' in a key, a key starting with '[' or ';').
bool Set(std::string& content, std::string_view section, std::string_view key, std::string_view value);
// A value as an integer: optional blanks and sign, decimal digits up to the first
// other character, wrapping modulo 2^32; no digits gives 0.
int32_t ToInt(std::string_view value);
}  // namespace text

}  // namespace profile

// The programs' files, relative to the working directory.
inline constexpr const char* kIniBMorvanta = "BMorvanta.ini";
inline constexpr const char* kIniArqSeq = "ARQSEQ.ini";
inline constexpr const char* kIniSkelvane = "Skelvane.ini";
