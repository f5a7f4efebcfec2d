#pragma once
// CPost: the token list of 256 texts (tokens 0..255) that parses an existing post, lets a
// handler change tokens, and builds an answer post for a message code.
//
// Tokens outside 0..255 are absent: setting one does nothing, reading one gives an empty
// text or 0. Token 33 (the vehicle) is kept in decimal and written in hexadecimal; token 2
// (the sender) may carry a sub-address "x.y", kept apart in token 242.
#include <array>
#include <string>
#include <string_view>

class CPost {
 public:
  static constexpr int kTokens = 256;

  // Every entry empty, then the defaults 45 = "2", 48 = "1", 53 = "255", 50 = "255".
  CPost();
  virtual ~CPost();

  // Fills tokens from a post text (up to its first carriage return). Unparsable pieces
  // and tokens outside 0..255 are ignored. Returns 1.
  int Parse(std::string_view text);

  // The token's text (empty when absent).
  const std::string& GetToken(int token) const;
  // The token read as a decimal (base 10) or hexadecimal (base 16) number; 0 when absent
  // or not a number.
  long GetTokenInt(int token, int base = 10) const;
  // 1, or 0 (nothing done) when the token is outside 0..255.
  int SetToken(int token, std::string_view text);
  // The value as "%d".
  int SetTokenInt(int token, long value);

  // "#%X,%d,%s" of the token; token 33 is written in hexadecimal.
  std::string Item(int token) const;
  // The value of token `a`, followed by "." + token 242 when 242 is set, as the item
  // numbered `b`.
  std::string ItemSubEndereco(int a, int b) const;

  // The post for message code `codigo`: token 6 = the current UTC time, header (sender
  // and receiver swapped, so an answer goes back where the original came from), then the
  // body of the code. No line end.
  std::string Monta(long codigo);

 private:
  void AnexaItem(int token, std::string& out) const;
  void AnexaItemSubEndereco(int a, int b, std::string& out) const;

  std::array<std::string, kTokens> tokens_;
};
