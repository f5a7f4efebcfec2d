/*
 * Implements the compress, decompress, pack and unpack subcommands over the replication envelope.
 * Each turns its argument from hex or text into bytes and passes them to the LZ77 codec or to a
 * CBuffer, then prints the result as hex on stdout. Errors go to stderr under the command's name
 * with exit 1; unpack alone exits 2 for a refused frame. pack and unpack share one option parser,
 * which takes the key from --key or otherwise from LeChaveEmbaralhamento.
 */
#include "tools/envelope_commands.h"

#include <cstdio>
#include <optional>
#include <string>

#include "gateway/events/codec_primitives.h"
#include "replicator/buffer.h"
#include "replicator/lz77.h"

namespace {

// Both Usage and Fail print to stderr and return 1, so callers return their value directly as the
// exit code.
int Usage(const char* command, const char* usage) {
  std::fprintf(stderr, "morvanta-tool %s: usage: %s %s\n", command, command, usage);
  return 1;
}

int Fail(const char* command, const std::string& message) {
  std::fprintf(stderr, "morvanta-tool %s: %s\n", command, message.c_str());
  return 1;
}

// Gives nullopt when codec::DeHex refuses the text, otherwise the decoded bytes held in a string.
std::optional<std::string> Bytes(const std::string& hex) {
  std::string bytes;
  if (!codec::DeHex(hex, bytes)) return std::nullopt;
  return bytes;
}

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void PrintHex(const uint8_t* data, size_t size) {
  std::printf("%s\n", codec::ParaHex(data, size).c_str());
}

// The options in front of the one positional argument of pack and unpack.
struct EnvelopeArgs {
  bool compress = false;
  ChaveEmbaralhamento key{};
  std::string operand;
};

// Options must come before the operand: the loop stops at the first argument not starting with
// "--". For {"--key", "<12 hex>", "abc"} it stops with i at 2, which leaves exactly one operand.
// On false, `error` holds the exit code already reported.
bool ParseEnvelopeArgs(const ToolArgs& args, const char* command, bool accepts_compress,
                       EnvelopeArgs& out, int& error) {
  std::optional<ChaveEmbaralhamento> key;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (accepts_compress && args[i] == "--compress") {
      out.compress = true;
    } else if (args[i] == "--key" && i + 1 < args.size()) {
      key = InterpretaChave(args[++i]);
      if (!key) {
        error = Fail(command, "the key must be 12 hexadecimal digits: " + args[i]);
        return false;
      }
    } else {
      error = Fail(command, "unknown option " + args[i]);
      return false;
    }
  }
  // Catches both a missing operand and any extra argument after the first positional one, e.g.
  // "pack a b".
  if (i + 1 != args.size()) {
    error = Usage(command, accepts_compress ? "[--compress] [--key <12 hex>] <text>"
                                            : "[--key <12 hex>] <hex>");
    return false;
  }
  // The configured key is read only when --key was not given.
  out.key = key ? *key : LeChaveEmbaralhamento();
  out.operand = args[i];
  return true;
}

}  // namespace

int RunCompress(const ToolArgs& args) {
  if (args.size() != 1) return Usage("compress", "<hex>");
  const auto input = Bytes(args[0]);
  if (!input) return Fail("compress", "not a hexadecimal text: " + args[0]);
  const auto stream = lz77::Compacta(U8(*input), input->size());
  PrintHex(stream.data(), stream.size());
  return 0;
}

int RunDecompress(const ToolArgs& args) {
  if (args.size() != 1) return Usage("decompress", "<hex>");
  const auto input = Bytes(args[0]);
  if (!input) return Fail("decompress", "not a hexadecimal text: " + args[0]);
  std::vector<uint8_t> out;
  // The output is capped at CBuffer::kMaxDatagrama bytes, so a larger result is refused.
  if (!lz77::Descompacta(U8(*input), input->size(), CBuffer::kMaxDatagrama, out))
    return Fail("decompress", "not a valid compressed block (cut short, a match outside the "
                              "window, or more than 51200 bytes)");
  PrintHex(out.data(), out.size());
  return 0;
}

int RunPack(const ToolArgs& args) {
  EnvelopeArgs a;
  int error = 0;
  if (!ParseEnvelopeArgs(args, "pack", true, a, error)) return error;
  CBuffer buffer(a.compress ? 1 : 0, a.key);
  // Any nonzero return from Empacota is reported as a text that is too long.
  if (buffer.Empacota(a.operand.data(), static_cast<int>(a.operand.size())) != 0)
    return Fail("pack", "the text must be at most 9999 characters");
  PrintHex(buffer.Frame(), static_cast<size_t>(buffer.TamanhoFrame()));
  return 0;
}

int RunUnpack(const ToolArgs& args) {
  EnvelopeArgs a;
  int error = 0;
  if (!ParseEnvelopeArgs(args, "unpack", false, a, error)) return error;
  const auto datagram = Bytes(a.operand);
  if (!datagram) return Fail("unpack", "not a hexadecimal text: " + a.operand);
  CBuffer buffer(0, a.key);
  const int rc = buffer.Desempacota(U8(*datagram), static_cast<int>(datagram->size()));
  if (rc != 0) {
    // The refusal code goes to stdout and its explanation to stderr: -2 is a digest mismatch, and
    // any other code a refused frame.
    std::printf("%d\n", rc);
    std::fprintf(stderr, "morvanta-tool unpack: %s\n",
                 rc == -2 ? "the digest does not match the data"
                          : "not a frame: bad length field, body or size (or another key)");
    return 2;
  }
  // The data is written raw with fwrite, so any byte passes unchanged, followed by one newline.
  std::fwrite(buffer.Dados().data(), 1, buffer.Dados().size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
