#pragma once
// The command text: a queued tele-command as the command writer handles it. Twelve
// header lines, each a label, its value and a line feed, in this order
//
//   @Fone: @Operadora: @CmdCSD: @DDD: @Comunic: @idCC: @TipoCel: @CStation:
//   @PassWord: @DAddress: @TerminalId: @TCentral:
//
// followed at once by the command's post (the token list "#<hex token>,<len>,<value>...").
// The text is built from one tPost row and parsed back into a CPostCC token table and
// its header record whenever a command has to be encoded again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gateway/events/post_cc.h"

// The text columns of a tPost row as the queries read them (isnull(column, ''): a null
// column is an empty text); Comunic is the integer column.
struct LinhaTPost {
  std::string Fone;
  std::string Operadora;
  std::string CmdCsd;
  std::string DDD;
  int32_t Comunic = 0;
  std::string idCC;
  std::string TipoCel;
  std::string CStation;
  std::string Password;
  std::string DAddress;
  std::string TerminalID;
  std::string TCentral;
  std::string Post;
};

// Size of the command text buffer of the writer: a text must stay below it.
inline constexpr size_t kTamMaxTextoComando = 256000;

// Width limits of the header record's text fields.
inline constexpr size_t kMaxFone = 20;
inline constexpr size_t kMaxDDD = 4;
inline constexpr size_t kMaxCmdCSD = 20;
inline constexpr size_t kMaxCStation = 10;
inline constexpr size_t kMaxPassWord = 10;
inline constexpr size_t kMaxTerminalId = 20;

// The command text of a row into `out` (replacing it). False, with `out` emptied, when
// the whole text (header and post) would reach kTamMaxTextoComando bytes.
bool MontaTextoComando(const LinhaTPost& linha, std::string& out);

// Parses a command text into `post`: empties its token table (token 50 = "0") and
// resets its header record, then reads the header values and the token list.
//
// Each label is found by a plain search in the whole text and its value is read from
// the rest of the label's line: a decimal number ("%d": blanks, sign, digits; anything
// else reads 0) for @Operadora, @idCC, @Comunic, @DAddress and @TCentral, a word (blanks
// skipped, then the run of non-blank characters, cut to the field's width) for the
// others. @TipoCel is not read. @CmdCSD "X" stands for an empty dial command.
// Absent labels: @Operadora, @Comunic, @DAddress give 0, @DDD, @CmdCSD and the satellite
// texts give empty, @TCentral gives 1; without @Fone or @idCC the parse stops there and
// the token table stays empty.
//
// The token list starts at the first "#1," (or else "#01,"); items are read while the
// text scans as "#%X,%d", each value being the `len` bytes that follow ",<len>," (only
// those that exist at the end of the text). Tokens of 560 and above are skipped; the
// walk ends at the first item that does not scan, has a negative length or lacks its
// ",<len>," separator.
void ParseTextoComando(std::string_view texto, CPostCC& post);
