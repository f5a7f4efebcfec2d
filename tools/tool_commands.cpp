/*
 * Builds the one table of tool subcommands, pairing each name and its one-line usage text with the
 * run function declared by the subject headers included below, so a caller can look up a command
 * by name and call it with the remaining arguments.
 */
#include "tools/tool_commands.h"

#include "tools/command_commands.h"
#include "tools/envelope_commands.h"
#include "tools/event_commands.h"
#include "tools/post_commands.h"
#include "tools/sql_commands.h"

// Each subcommand lives in the file of its subject; this table only lists them.

const std::vector<ToolCommand>& ToolCommands() {
  // A function-local static is built once, on the first call, and C++ makes that first build
  // thread-safe; later calls reuse the same vector, and the order of its entries is the order the
  // help shows.
  static const std::vector<ToolCommand> commands = {
      {"compress", "<hex>: the bytes compressed as in replication datagrams, as hex", RunCompress},
      {"decompress", "<hex>: the original bytes of a compressed block, as hex", RunDecompress},
      {"pack", "[--compress] [--key <12 hex>] <text>: the replication datagram, as hex", RunPack},
      {"unpack", "[--key <12 hex>] <hex>: the text of a datagram, or its code -1/-2 (exit 2)",
       RunUnpack},
      {"crc16", "<hex>: the CRC-16/ARC of the bytes, as 4 hex digits", RunCrc16},
      {"pack-text", "<text>: the six-bit packed text with its terminator, as hex", RunPackText},
      {"post-parse", "<post>: token=value for each non-empty token of the parsed post", RunPostParse},
      {"initdb", "[--dir DIR]: creates or updates both databases; prints their files", RunInitDb},
      {"sql", "[--db dbBase|dbQuintaro] [--dir DIR] \"<T-SQL>\": the rows, tab-separated", RunSql},
      {"decode-event", "[--now <epoch>] [--known] <hex>: event code and post of a 0x72 controller message",
       RunDecodeEvent},
      {"frame", "<record-hex>: the controller frame of a record, as hex", RunFrame},
      {"encode-command",
       "[--model <n>] [--version <text>] [--console <n>] <file or ->: unit message, delivery "
       "values and controller frames of a command text",
       RunEncodeCommand},
  };
  // The reference points at the static itself, so it stays valid for the rest of the program and
  // nothing is copied per call.
  return commands;
}
