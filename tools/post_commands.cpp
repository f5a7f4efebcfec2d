/*
 * Implements the crc16, pack-text and post-parse subcommands. Each requires exactly one argument,
 * converts it with the codec functions or CPost, and prints the result on stdout; a refused
 * argument gives a message on stderr and exit 1.
 */
#include "tools/post_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gateway/events/codec_primitives.h"
#include "gateway/events/post.h"

namespace {

// The one argument of a subcommand, or an error on stderr.
bool UmArgumento(const ToolArgs& args, const char* command, const char* usage) {
  if (args.size() == 1) return true;
  std::fprintf(stderr, "morvanta-tool %s: usage: %s %s\n", command, command, usage);
  return false;
}

}  // namespace

int RunCrc16(const ToolArgs& args) {
  if (!UmArgumento(args, "crc16", "<hex>")) return 1;
  std::string bytes;
  if (!codec::DeHex(args[0], bytes)) {
    std::fprintf(stderr, "morvanta-tool crc16: not an even number of hexadecimal digits: %s\n", args[0].c_str());
    return 1;
  }
  std::printf("%04X\n", codec::Crc16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return 0;
}

int RunPackText(const ToolArgs& args) {
  if (!UmArgumento(args, "pack-text", "<text>")) return 1;
  const std::string& text = args[0];
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Every character is checked before packing, so the error names the first one with no six-bit
    // code, counting positions from 1.
    if (codec::CodigoSeisBits(c) < 0) {
      std::fprintf(stderr,
                   "morvanta-tool pack-text: character 0x%02X at position %zu has no six-bit code "
                   "(digits, capitals, blank and !\"#$%%&'()*+,-./:;=?<>_@\\^ and 0xC7 only)\n",
                   c, i + 1);
      return 1;
    }
  }
  // The buffer is sized by TamanhoTextoEmpacotado for the text length and zeroed before packing.
  std::vector<uint8_t> out(codec::TamanhoTextoEmpacotado(text.size()), 0);
  // Packing starts at bit 7 of the first byte.
  int state = 7;
  if (codec::EmpacotaTexto(text.data(), text.size(), out.data(), out.size(), state) < 0) {
    std::fprintf(stderr, "morvanta-tool pack-text: the text could not be packed\n");
    return 1;
  }
  std::printf("%s\n", codec::ParaHex(out.data(), out.size()).c_str());
  return 0;
}

int RunPostParse(const ToolArgs& args) {
  if (!UmArgumento(args, "post-parse", "<post>")) return 1;
  CPost post;
  post.Parse(args[0]);
  // Tokens are visited from 0 to kTokens-1, so the output is in ascending order; empty tokens
  // print nothing.
  for (int t = 0; t < CPost::kTokens; ++t) {
    const std::string& v = post.GetToken(t);
    if (!v.empty()) std::printf("%d=%s\n", t, v.c_str());
  }
  return 0;
}
