#pragma once
// File names as the original platform saw them: case-insensitive, with '\' or '/'
// as separators.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// File and INI names compare without regard to ASCII case, as on the original platform.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);

// Turns a path written with backslashes (".\BMorvanta.ini", "Bkp\DHSat00.log") into
// one with '/'.
std::string NormalisePath(const std::string& path);

// Resolves each component of `path` case-insensitively against what exists on disk;
// a component that exists with the exact case wins. Components that do not exist are
// kept as written. Relative paths are taken from `base` (default: current directory);
// the result starts with `base` when one is given, so it can be opened as it stands.
// Example: ResolveNoCase("BMorvanta.INI", "/srv/gw") -> "/srv/gw/BMorvanta.ini".
std::string ResolveNoCase(const std::string& path, const std::string& base = "");

// True when `path`, resolved without regard to case, names an existing regular file.
bool FileExistsNoCase(const std::string& path, const std::string& base = "");

// Size of a file in bytes, or -1 when it does not exist.
int64_t FileSize(const std::string& path);

// Creates a directory and its parents; an existing directory is no error, and one
// that exists in another case ("Bkp" for "bkp") is taken as the same directory.
bool MakeDirectories(const std::string& path);
