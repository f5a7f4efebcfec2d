#pragma once
// CRasterCmd: the encoder of tele-commands into the messages the tracking units execute.
//
// Every generator takes the mode (0 or 1; the command writer passes 1), its parameters
// and an output length, clears the 180500-byte output buffer, writes the message into it
// and returns a pointer to it with the number of bytes to send (the command byte
// included). A generator that cannot build its message returns nullptr with length 0:
// a mode other than 0 or 1, a required item missing, a field too long for its slot, or
// a message that would not fit its buffer or its length fields. The returned bytes stay
// valid until the next generator call on the same object.
//
// First byte of a message: bit 7 the mode flag (set by mode 1), bits 6-1 the command
// number, bit 0 the extension bit. The list messages set the extension bit and carry the
// block byte 0x80 second, the remote-operation number N (most significant byte first)
// and end with the CRC-16/ARC of everything from byte 2, most significant byte first.
//
// Which generator serves which command code (token 5 of the command post):
//   17, 47, 63, 82-84, 89, 95, 100, 105, 112-117, 123, 232, 238, 239, 241, 247, 248
//                              GerarBinCurto
//   18 (other models)          GerarBinSaida          18 (model 5400)  AlterarIntervaloPosicaoVorlak
//   19 (model 5400)            GerarBinTextoFornecedor(19, ...)
//   19 (console type 5)        GerarBinTextoDisplayDividido       19 (other)  GerarBinTextoDisplay
//   20, 21, 31-38              GerarBinParametro
//   22                         GerarBinParametroDuplo
//   23-29, 65, 233             GerarBinParametroSeletor
//   30 (other models)          GerarBinParametroSeletorValor      30 (model 5400)  RecusarExecucaoMacroVorlak
//   40-46, 56, 57, 64, 66, 68, 85-88, 98
//                              GerarBinConf
//   48                         GerarBinAlvos, or GerarDadosAlvos for the download models
//   49                         GerarBinRotas, or GerarDadosRotas
//   50                         GerarBinCercas, or GerarDadosCercas
//   54                         GerarBinOperacaoRemota
//   70                         GerarBinIdentidade
//   71                         GerarBinTextoEmpacotado, or GerarDadosTextos
//   72-77, 81, 90, 91, 97, 99, 118, 119, 121, 124, 125, 223
//                              GerarBinConfEstendida
//   78                         GerarBinChamadaLongaDistancia
//   79                         GerarBinGrupo
//   80                         GerarBin80
//   92                         GerarBinMacros (second form for console type 5), or GerarDadosMacros
//   93                         GerarBinConfDisplay
//   94                         GerarBin94
//   96                         GerarBin96, or GerarBin96Console5 for console type 5
//   101, 103, 120, 227, 228, 230
//                              GerarBin101, GerarBin103, GerarBin120, GerarBin227, GerarBin228, GerarBin230
//   102, 122                   GerarDadosGenericos (variant 0 and 6)
//   106                        GerarBinMensagemTexto
//   107                        GerarBinMensagemDados
//   231                        GerarBinConfElp
//   234-236                    GerarBinValorCodificado
//   245, 246                   GerarBinTextoFornecedor(code, ...)
//
// Token-list texts ("_TEMP3_TIGN10..."): each name is found by a substring search in
// the whole text and the number right after it is read; an absent name or a value that
// is not a number reads 0. For decimal values an occurrence that merely begins a longer
// name ("_INPT" inside "_INPTSMS12") is passed over.
//
// Texts packed in six-bit codes: lower-case letters are sent as capitals; any other
// character the units have no code for is sent as a blank.
//
// Settings (BMorvanta.ini in the working directory given at construction):
//   [Config] LatCentral, LonCentral   reference position (tenths of arc-second), read at
//                                     construction; defaults -567880 and -1725420
//   [Config] ChaveCodificada          key of the coded value command, 8 hex digits,
//                                     read at each use; default 6B2E91D4
//   [BootLoader] IP, Porta            first download server, read at each data set
//   [BootLoader2] IP, Porta           second download server
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class CRasterCmd {
 public:
  static constexpr size_t kTamBuffer = 180500;          // output buffer
  static constexpr size_t kTamSegundaMensagem = 1024;   // second message of long texts
  static constexpr size_t kTamImagem = 131072;          // data set image
  static constexpr uint32_t kChavePadrao = 0x6B2E91D4;  // built-in key of the coded value

  // `workdir`: directory of BMorvanta.ini (empty: the current directory).
  explicit CRasterCmd(const std::string& workdir = "");
  virtual ~CRasterCmd();
  CRasterCmd(const CRasterCmd&) = delete;
  CRasterCmd& operator=(const CRasterCmd&) = delete;

  int32_t LatCentral() const { return lat_central_; }
  int32_t LonCentral() const { return lon_central_; }

  // True for the models that take the longer forms and the download server: 4454,
  // 4464, 4484, and 1450, 1454, 1460, 1480 with a version from "5.00" up to (not
  // including) "6.00". Decides the form of codes 64 and 98.
  static bool ModeloVersaoNova(int modelo, std::string_view versao);
  // Byte-wise comparison of version texts as unsigned characters; a text that ends
  // first compares lower. Negative, 0 or positive.
  static int ComparaVersao(std::string_view a, std::string_view b);

  // ---- Short and parameterised commands -------------------------------------------

  // Codes 17, 47, 63, 82, 83, 84, 89, 95, 100, 105, 112-117, 123, 232, 238, 239, 241,
  // 247, 248: the command byte (and the fixed second byte of 95 and 105, 112-115).
  // Another code gives no message.
  const uint8_t* GerarBinCurto(int modo, int codigo, size_t& tam);
  // Code 18: output number A, two 32-bit values B and C, D (8 bits), E (16 bits). 13 bytes.
  const uint8_t* GerarBinSaida(int modo, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, size_t& tam);
  // Codes 20, 21, 31-38: [mode][cmd][A:4]; only the first byte is sent.
  const uint8_t* GerarBinParametro(int modo, int codigo, int32_t a, size_t& tam);
  // Codes 23-29, 233, 65: A with the selector S (token 114). 4 bytes, or 1 when S is 0
  // (code 65 always 4).
  const uint8_t* GerarBinParametroSeletor(int modo, int codigo, int32_t a, int32_t s, size_t& tam);
  // Code 30: A, selector S, value V. 1, 4 or 6 bytes.
  const uint8_t* GerarBinParametroSeletorValor(int modo, int32_t a, int32_t s, int32_t v, size_t& tam);
  // Code 22: A, B and T. 7 bytes, or 3 when T is 0.
  const uint8_t* GerarBinParametroDuplo(int modo, int32_t a, int32_t b, int32_t t, size_t& tam);
  // Code 54: the remote-operation number. 5 bytes.
  const uint8_t* GerarBinOperacaoRemota(int modo, int32_t n, size_t& tam);
  const uint8_t* GerarBin80(int modo, int32_t a, int32_t b, size_t& tam);    // 1 byte sent
  const uint8_t* GerarBin94(int modo, int32_t a, int32_t b, size_t& tam);    // 3 bytes
  const uint8_t* GerarBin96(int modo, int32_t a, size_t& tam);               // 3 bytes
  const uint8_t* GerarBin96Console5(int modo, int32_t a, int32_t b, int32_t c, size_t& tam);  // 5 bytes
  const uint8_t* GerarBin101(int modo, int32_t a, int32_t b, size_t& tam);   // 4 bytes, no mode bit
  const uint8_t* GerarBin103(int modo, int32_t a, size_t& tam);              // 6 bytes
  // Code 120: "_AC01", "_AC02", "_AC03" of a token-list text. 6 bytes.
  const uint8_t* GerarBin120(int modo, std::string_view texto, size_t& tam);
  const uint8_t* GerarBin227(int modo, int32_t a, size_t& tam);              // 3 bytes
  // Code 228: A, a dotted IPv4 address text and a port. 10 bytes.
  const uint8_t* GerarBin228(int modo, int32_t a, std::string_view endereco, int32_t porta, size_t& tam);
  const uint8_t* GerarBin230(int modo, int32_t a, size_t& tam);              // 3 bytes

  // Code 70: the unit identity from "_TIME", "_SID", "_DDD" (at most 6 digits) and
  // "_FONE" (at most 10 digits). 13 bytes; no message when an item is missing or a
  // digit field is too long.
  const uint8_t* GerarBinIdentidade(int modo, std::string_view texto, size_t& tam);
  // Code 79: the group configuration from "_GR01" to "_GR21". 45 bytes; no message when
  // one of _GR01 to _GR15 is missing or a digit field is too long.
  const uint8_t* GerarBinGrupo(int modo, std::string_view texto, size_t& tam);
  // Codes 234-236: selector A and the text "<decimal>_<hex>". 10 bytes. The first byte
  // is 0x7C with mode 1 and 0xFC with mode 0, as the units expect for this command.
  const uint8_t* GerarBinValorCodificado(int modo, int32_t a, std::string_view texto, size_t& tam);

  // ---- Vendor texts (leading byte and the text, no terminator) ----------------------

  // Leading byte `lider` (19 for code 19 of model 5400, 245, 246) and the text.
  const uint8_t* GerarBinTextoFornecedor(int modo, uint8_t lider, std::string_view texto, size_t& tam);
  // Code 30 of model 5400: 239 "00" for value 2 or 130, 238 "00" for 3 or 131, else 240
  // and the text of token 249.
  const uint8_t* RecusarExecucaoMacroVorlak(int modo, int32_t valor, std::string_view texto, size_t& tam);
  // Code 18 of model 5400: 243 and "a:b:c".
  const uint8_t* AlterarIntervaloPosicaoVorlak(int modo, std::string_view a, std::string_view b,
                                               std::string_view c, size_t& tam);

  // ---- Configuration blocks -----------------------------------------------------------

  // Command 27 with the member of `codigo` (40-46, 56, 57, 64, 66, 68, 85-88, 98) filled
  // from the token-list text; N is the remote-operation number. `modelo` and `versao`
  // choose the form of codes 64 and 98. A code without a member gives the command byte
  // alone.
  const uint8_t* GerarBinConf(int modo, int codigo, std::string_view texto, int32_t n, int modelo,
                              std::string_view versao, size_t& tam);
  // Command 43 with the member of `codigo` (72-77, 81, 90, 91, 97, 99, 118, 119, 121,
  // 124, 125, 223; 69 and 128 are taken as 90 and 124). `caminho_satelite` is the
  // satellite-path value of the command writer (0 or 2; nonzero counts as set).
  const uint8_t* GerarBinConfEstendida(int modo, int codigo, std::string_view texto, int caminho_satelite,
                                       size_t& tam);

  // ---- Lists sent in the message --------------------------------------------------------

  // Code 19: display text; A 1 bit, B 8 bits; at most 511 characters.
  const uint8_t* GerarBinTextoDisplay(int modo, int32_t a, int32_t b, std::string_view texto, size_t& tam);
  // Code 93: display configuration text with "$" escapes; B, C 8 bits, D 32 bits.
  const uint8_t* GerarBinConfDisplay(int modo, int32_t n, int32_t b, int32_t c, int32_t d, std::string_view texto,
                                     size_t& tam);
  // Code 48: targets, 28 characters each; `tipo` the type flag P (token 97).
  const uint8_t* GerarBinAlvos(int modo, int32_t n, int32_t tipo, std::string_view lista, int32_t t216,
                               int32_t t217, int32_t t218, int32_t t219, size_t& tam);
  // Code 49: routes, segments of 49 characters and points of 23.
  const uint8_t* GerarBinRotas(int modo, int32_t n, int32_t r, std::string_view segmentos, std::string_view pontos,
                               size_t& tam);
  // Code 50: fences, 41 characters each.
  const uint8_t* GerarBinCercas(int modo, int32_t n, int32_t f, std::string_view lista, size_t& tam);
  // Code 92: macros; B (token 200), group count G (token 201) and the list, read only when
  // B is 1. `segunda_forma` for console type 5.
  const uint8_t* GerarBinMacros(int modo, int32_t n, int32_t b, int32_t grupos, std::string_view lista,
                                bool segunda_forma, size_t& tam);
  // Code 71: packed text command.
  const uint8_t* GerarBinTextoEmpacotado(int modo, int32_t n, std::string_view texto, size_t& tam);
  // Code 231: ELP configuration.
  const uint8_t* GerarBinConfElp(int modo, int32_t n, std::string_view texto, size_t& tam);
  // Code 78: the long-distance call table; the counts come from tokens 156, 157 and 160
  // (negative counts as 0), the lists from tokens 158, 159 and 161.
  const uint8_t* GerarBinChamadaLongaDistancia(int modo, int32_t n, int32_t qtd_nac, std::string_view lista_nac,
                                               int32_t qtd_int, std::string_view lista_int, int32_t qtd_parm,
                                               std::string_view lista_parm, size_t& tam);

  // The three messages below may need a second message; it goes into `segunda` (at
  // least kTamSegundaMensagem bytes) with its length in `tam_segunda` (0 when none).
  // Code 106: text message; `valor` 32 bits (token 203), `byte` (token 37), `parte` the
  // part flag (token 41). At most 512 bytes after compression.
  const uint8_t* GerarBinMensagemTexto(int modo, int32_t valor, int32_t byte, int32_t parte, std::string_view texto,
                                       std::span<uint8_t> segunda, size_t& tam_segunda, size_t& tam);
  // Code 19 for console type 5: A (token 36), B (token 41), `byte` (token 37). At most
  // 512 bytes.
  const uint8_t* GerarBinTextoDisplayDividido(int modo, int32_t a, int32_t b, int32_t byte, std::string_view texto,
                                              std::span<uint8_t> segunda, size_t& tam_segunda, size_t& tam);
  // Code 107: data message from hexadecimal text; `parte` the part flag, `byte` the byte
  // argument. At most 1274 data bytes.
  const uint8_t* GerarBinMensagemDados(int modo, int32_t parte, int32_t byte, std::string_view hex,
                                       std::span<uint8_t> segunda, size_t& tam_segunda, size_t& tam);

  // ---- Data sets for the download servers ---------------------------------------------

  // Format 1 goes to the server of [BootLoader], format 2 (token 170 = 1) to the one of
  // [BootLoader2]. Each member returns the 10-byte unit message naming the server and
  // fills `imagem` (kTamImagem bytes are enough for what the central sends; a data set
  // that does not fit gives no message) with the data set, its length in `tam_imagem`.
  // `secoes_bytes` and `secoes_texto` are the section texts of tokens 231 and 233.
  enum class Formato { Servidor1 = 1, Servidor2 = 2 };
  struct DadosComuns {
    int modo = 1;
    Formato formato = Formato::Servidor1;
    std::span<uint8_t> imagem;
    std::string_view secoes_bytes;
    std::string_view secoes_texto;
    int32_t n = 0;  // remote-operation number (token 101)
  };
  // Codes 102 (variant 0) and 122 (variant 6): the parameter list of token 232.
  const uint8_t* GerarDadosGenericos(const DadosComuns& d, std::string_view parametros, int variante,
                                     size_t& tam_imagem, size_t& tam);
  // Code 48: type flag, target list, tokens 216-219 as for GerarBinAlvos.
  const uint8_t* GerarDadosAlvos(const DadosComuns& d, int32_t tipo, std::string_view lista, int32_t t216,
                                 int32_t t217, int32_t t218, int32_t t219, size_t& tam_imagem, size_t& tam);
  // Code 49: R, segment list and point list.
  const uint8_t* GerarDadosRotas(const DadosComuns& d, int32_t r, std::string_view segmentos,
                                 std::string_view pontos, size_t& tam_imagem, size_t& tam);
  // Code 50: F and the fence list.
  const uint8_t* GerarDadosCercas(const DadosComuns& d, int32_t f, std::string_view lista, size_t& tam_imagem,
                                  size_t& tam);
  // Code 71: the structured text of token 155.
  const uint8_t* GerarDadosTextos(const DadosComuns& d, std::string_view texto, size_t& tam_imagem, size_t& tam);
  // Code 92: B, group count and the macro list.
  const uint8_t* GerarDadosMacros(const DadosComuns& d, int32_t b, int32_t grupos, std::string_view lista,
                                  size_t& tam_imagem, size_t& tam);

 private:
  // Clears the buffer; false when the mode is not 0 or 1.
  bool Inicia(int modo, size_t& tam);
  const uint8_t* Pronto(size_t n, size_t& tam) {
    tam = n;
    return buffer_.get();
  }
  const uint8_t* Falha(size_t& tam) {
    tam = 0;
    return nullptr;
  }
  const uint8_t* Falha(size_t& tam, size_t& tam2) {
    tam2 = 0;
    return Falha(tam);
  }
  // The texts that may take a second message: the header `cabecalho` (its part byte at
  // `pos_parte`, a 16-bit length at `pos_tam`) and the data. Under 256 bytes one
  // message; otherwise 256 bytes in the first (part + 1) and the rest, at most
  // `max_resto` bytes, in `segunda` (part + 2).
  const uint8_t* MensagemLonga(const uint8_t* cabecalho, size_t tam_cab, size_t pos_parte, size_t pos_tam,
                               std::string_view dados, size_t max_resto, std::span<uint8_t> segunda,
                               size_t& tam_segunda, size_t& tam);
  // Packed text list (codes 71 and 231).
  const uint8_t* GerarBinTextoLista(int modo, int comando, int32_t n, std::string_view texto, size_t& tam);
  // The 10-byte message naming the download server; false when it does not fit.
  const uint8_t* MensagemServidor(int modo, Formato formato, size_t& tam);
  uint32_t ChaveCodificada() const;

  std::string workdir_;
  std::string ini_;
  int32_t lat_central_ = -567880;
  int32_t lon_central_ = -1725420;
  uint32_t palavra_ = 0;  // work word
  std::unique_ptr<uint8_t[]> buffer_;
};
