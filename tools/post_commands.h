#pragma once
// Field tool subcommands for posts and the units' encodings. Hex is upper-case without
// blanks on output; either case is read.
#include "tools/tool_commands.h"

// crc16 <hex>: the CRC-16/ARC of the bytes, as 4 hex digits.
int RunCrc16(const ToolArgs& args);
// pack-text <text>: the six-bit codes of the characters and the terminating code 63,
// packed from bit 7 of the first byte: every byte that holds any of their bits, as hex.
int RunPackText(const ToolArgs& args);
// post-parse <post>: one line "token=value" (token in decimal, ascending) per non-empty
// token of the token list after parsing the post.
int RunPostParse(const ToolArgs& args);
