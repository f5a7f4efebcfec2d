#pragma once
// Field tool subcommands for the replication envelope: inspect and build datagrams
// exactly as the replication client sends and opens them. Hex is upper-case without
// blanks on output; either case is read.
#include "tools/tool_commands.h"

// compress <hex>: the compressed bytes.
int RunCompress(const ToolArgs& args);
// decompress <hex>: the original bytes.
int RunDecompress(const ToolArgs& args);
// pack [--compress] [--key <12 hex>] <text>: the datagram. Without --key the key is
// the one Skelvane.ini in the working directory configures.
int RunPack(const ToolArgs& args);
// unpack [--key <12 hex>] <hex>: the data text (exit 0), or the refusal code -1 or -2
// (exit 2).
int RunUnpack(const ToolArgs& args);
