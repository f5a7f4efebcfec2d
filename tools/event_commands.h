#pragma once
// Field tool subcommand for the tele-events the controller stores.
#include "tools/tool_commands.h"

// decode-event [--now <epoch>] [--known] <hex>: a controller message of kind 0x72 as
// tEvt01/tEvt02 hold it (hexadecimal, with the link's 0x10 escapes) through the reader's
// unescaping and the decoders, with the settings of BMorvanta.ini in the current
// directory ([Post] IdSeqMsg is advanced as by the gateway). Prints the event code in
// decimal, then the post without its CR LF; "no post" (exit 3) when the decoders give
// none. --known decodes as for a vehicle in the matrix, --now fixes the receiving time
// (seconds since 1970, UTC). Segmented texts use the base database of the INI files.
// A satellite hybrid report (medium 3) is first rewritten as the gateway's readers do,
// with the vehicles of the central database of the INI files ([CCom] IdBase and
// [Config] ToleranciaLES as there); whether its vehicle is known comes from them.
int RunDecodeEvent(const ToolArgs& args);
