#pragma once
// Small text routines shared by the two post containers.
#include <cstddef>
#include <string>
#include <string_view>

namespace posttext {

// Reads a number the way "%d" (base 10) or "%x" (base 16) scans it: leading blanks, an
// optional sign, for base 16 an optional "0x", then digits; what follows is ignored.
// The result wraps to 32 bits like the scanned int. False when no digit is found.
bool LeInteiro(std::string_view text, int base, long* out);

// Number of decimal digits of n (1 for 0).
size_t DigitosDecimais(size_t n);

// Appends n in upper-case hexadecimal without leading zeros ("%X").
void AnexaHex(std::string& out, unsigned long n);

// Appends the item "#%X,%d,%s" (token, length of value, value).
void AnexaItem(std::string& out, unsigned token, std::string_view value);

}  // namespace posttext
