/*
 * Implements the two command-path subcommands. RunFrame turns a record given as hex into its
 * controller frame. RunEncodeCommand reads a vehicle from its options and a command text from a
 * file or stdin, then encodes it with the INI settings. It then turns each planned send into a
 * controller record and prints its frame. All output is built in one string and written only at
 * the end, so a failing record leaves stdout empty.
 */
#include "tools/command_commands.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "common/profile.h"
#include "gateway/commands/command_text.h"
#include "gateway/commands/raster_cmd.h"
#include "gateway/commands/selection.h"
#include "gateway/events/codec_primitives.h"

namespace {

constexpr const char* kUsoEncode = "[--model <n>] [--version <text>] [--console <n>] <file or ->";

// Always returns 1, so callers can return it directly as the exit status.
int Uso(const char* command, const char* usage) {
  std::fprintf(stderr, "morvanta-tool %s: usage: %s %s\n", command, command, usage);
  return 1;
}

// Accepts only a string that is wholly a decimal int32: "12x" fails because the parse stops before
// the end, and "" or a value out of int32 range fails through the error code.
bool Inteiro(const std::string& s, int32_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "-" reads all of stdin. A file is read in binary mode, so CR LF line ends reach the parser
// unchanged. Returns false only when the file cannot be opened.
bool LeEntrada(const std::string& nome, std::string& out) {
  std::ostringstream buf;
  if (nome == "-") {
    buf << std::cin.rdbuf();
  } else {
    std::ifstream in(nome, std::ios::binary);
    if (!in) return false;
    buf << in.rdbuf();
  }
  out = buf.str();
  return true;
}

std::string Hex(const std::vector<uint8_t>& v) { return codec::ParaHex(v.data(), v.size()); }

}  // namespace

int RunFrame(const ToolArgs& args) {
  if (args.size() != 1) return Uso("frame", "<record-hex>");
  std::string bytes;
  // DeHex rejects an odd digit count, so "ABC" ends here with status 1.
  if (!codec::DeHex(args[0], bytes)) {
    std::fprintf(stderr, "morvanta-tool frame: not an even number of hexadecimal digits: %s\n", args[0].c_str());
    return 1;
  }
  // Views the decoded bytes as unsigned without copying; `bytes` must stay alive while `registro`
  // is used.
  std::span<const uint8_t> registro(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::printf("%s\n", controlador::QuadroHex(registro).c_str());
  return 0;
}

int RunEncodeCommand(const ToolArgs& args) {
  DadosVeiculo veiculo;
  std::string arquivo;
  bool tem_arquivo = false;
  // An option consumes the next argument as its value. Any other word starting with "--" is
  // rejected, and a second plain argument is a usage error. A lone "-" counts as the file name
  // because the option test needs two dashes.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool opcao = a == "--model" || a == "--version" || a == "--console";
    if (opcao) {
      if (i + 1 >= args.size()) return Uso("encode-command", kUsoEncode);
      const std::string& v = args[++i];
      if (a == "--version") {
        veiculo.versao = v;
      } else if (!Inteiro(v, a == "--model" ? veiculo.modelo : veiculo.tipo_console)) {
        std::fprintf(stderr, "morvanta-tool encode-command: %s needs a decimal number: %s\n", a.c_str(), v.c_str());
        return 1;
      }
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "morvanta-tool encode-command: unknown option %s\n", a.c_str());
      return Uso("encode-command", kUsoEncode);
    } else if (tem_arquivo) {
      return Uso("encode-command", kUsoEncode);
    } else {
      arquivo = a;
      tem_arquivo = true;
    }
  }
  if (!tem_arquivo) return Uso("encode-command", kUsoEncode);

  std::string texto;
  if (!LeEntrada(arquivo, texto)) {
    std::fprintf(stderr, "morvanta-tool encode-command: cannot read %s\n", arquivo.c_str());
    return 1;
  }
  CPostCC post;
  ParseTextoComando(texto, post);
  CRasterCmd raster;
  // Absent from the INI, the setting defaults to 0.
  int permite = profile::ReadInt(kIniBMorvanta, "Config", "PermiteDesativaGPRS", 0);
  ComandoCodificado c = CodificaComando(post, veiculo, raster, permite);

  // The base number that goes into each controller record, 0 when the INI lacks it.
  int32_t id_base = profile::ReadInt(kIniBMorvanta, "CCom", "IdBase", 0);

  std::string out = "unit=" + Hex(c.mensagem) + "\n";
  if (!c.segunda.empty()) out += "unit2=" + Hex(c.segunda) + "\n";
  out += "segments=" + std::to_string(c.segmentos) + "\nS=" + std::to_string(c.s) + "\nV=" + std::to_string(c.v) +
         "\nM=" + std::to_string(c.m) + "\ncode=" + std::to_string(c.codigo_informado) +
         "\nmeans=" + std::to_string(c.meio) + "\n";
  // One buffer is reused for every record: Registro refills it on each send.
  std::vector<uint8_t> registro;
  // Sends are framed in the order PlanoEnvio returns them. One message too long for a record stops
  // the run with status 1, discarding the lines built so far.
  for (const EnvioControlador& e : PlanoEnvio(c)) {
    if (!controlador::Registro(DadosDoEnvio(post.cabecalho, c, e, id_base), registro)) {
      std::fprintf(stderr, "morvanta-tool encode-command: a message of %zu bytes does not fit a controller record\n",
                   e.mensagem.size());
      return 1;
    }
    out += "frame=" + controlador::QuadroHex(registro) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
