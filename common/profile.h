#pragma once
// Configuration files: the three private-profile operations the programs use.
//
//  - A missing file, section or key yields the default; reading never creates a file.
//  - Integers are signed 32-bit decimal; text after the digits is ignored; a value that
//    is not a number reads as 0.
//  - Text is cut to capacity - 1 characters (capacity counts the terminating zero).
//  - Writing creates the file and the section when missing and replaces the value.
//  - Section and key names compare without regard to case; blanks around names and
//    values are trimmed; ';' comment lines are kept when the file is rewritten.
//  - The file name is resolved without regard to case in its directory, and may be
//    written with '\' (".\BMorvanta.ini").
//  - Writes are atomic (a temporary file renamed over the old one) and serialised
//    across threads and processes by an advisory lock on a companion lock file.
#include <cstdint>
#include <string>

namespace profile {

int32_t ReadInt(const std::string& file, const char* section, const char* key, int32_t def);
std::string ReadText(const std::string& file, const char* section, const char* key,
                     const char* def, size_t capacity);
bool WriteText(const std::string& file, const char* section, const char* key,
               const std::string& value);
inline bool WriteInt(const std::string& file, const char* section, const char* key, long value) {
  return WriteText(file, section, key, std::to_string(value));
}

}  // namespace profile

// The programs' files, relative to the working directory.
inline constexpr const char* kIniBMorvanta = "BMorvanta.ini";
inline constexpr const char* kIniArqSeq = "ARQSEQ.ini";
inline constexpr const char* kIniSkelvane = "Skelvane.ini";
