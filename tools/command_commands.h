#pragma once
// Field tool subcommands for the command path: what the gateway would send the
// controller for a queued command.
#include "tools/tool_commands.h"

// frame <record-hex>: the controller frame of a record (STX, record and CRC with DLE
// escapes, ETX), as hex.
int RunFrame(const ToolArgs& args);

// encode-command [--model <n>] [--version <text>] [--console <n>] <file or ->: encodes a
// command text as stored in tPost (the twelve header lines and the post) the way the
// command writer does, with the settings of the INI files of the current directory and
// the vehicle data given by the options (model 0, empty version, console 0 when absent:
// a vehicle not in the matrix). Prints one key=value per line: unit (the unit message),
// unit2 (the second message, only when there is one), segments, S, V, M, code (the code
// reported to the controller), means (the means word), then one frame line per controller
// record queued, in order.
int RunEncodeCommand(const ToolArgs& args);
