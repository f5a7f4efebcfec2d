#pragma once
// CBuffer: the envelope of one replication datagram.
//
// Plain frame (L = length of the data, the message text):
//   offset 0      1 byte   compression flag: '1' when what follows is compressed,
//                          otherwise the CompactaMsg setting as a digit (normally '0')
//   offset 1      4 bytes  L, "%4.4d"
//   offset 5      L bytes  the data
//   offset 5 + L  32 bytes MD5 of the data, lower-case hexadecimal
// With CompactaMsg 1 everything from offset 1 on is replaced by its compressed form
// (lz77.h). Last, every byte of the frame is combined by XOR with the 6-byte key,
// repeating from key byte 0 after key byte 5. The datagram is exactly the frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The 6-byte scramble key; both ends of a link must use the same one.
using ChaveEmbaralhamento = std::array<uint8_t, 6>;

// The built-in key, used when Skelvane.ini names none (or an invalid one).
ChaveEmbaralhamento ChavePadrao();
// Parses 12 hexadecimal digits (either case, nothing else) into a key.
std::optional<ChaveEmbaralhamento> InterpretaChave(std::string_view hex);
// The key configured as [Config] ChaveEmbaralhamento (12 hexadecimal digits) in
// Skelvane.ini of `diretorio` (empty: the working directory). A missing key gives the
// built-in one; an invalid one is logged and gives the built-in one as well.
ChaveEmbaralhamento LeChaveEmbaralhamento(const std::string& diretorio = "");

class CBuffer {
 public:
  static constexpr int kMaxCampoTamanho = 9999;  // longest data the 4-digit field carries
  static constexpr int kMaxDatagrama = 51200;     // bytes read from one datagram
  static constexpr int kTamanhoMd5 = 32;
  static constexpr int kSobrecarga = 37;          // flag + length + digest

  // `compacta_msg`: the CompactaMsg setting (1 compresses outgoing frames).
  explicit CBuffer(int compacta_msg = 1, const ChaveEmbaralhamento& chave = ChavePadrao());
  virtual ~CBuffer();

  void SetCompactaMsg(int compacta_msg) { compacta_msg_ = compacta_msg; }
  void SetChave(const ChaveEmbaralhamento& chave) { chave_ = chave; }

  // Builds the datagram for `tamanho` bytes of `dados` into Frame(). 0, or -1 when the
  // data does not fit the length field (negative, or above 9999 bytes: a wider length
  // would shift the frame and no receiver could open it) or memory runs out; the frame
  // is then empty and nothing must be sent. Logs at level 5 "Tamanho original: %d Novo
  // Tamanho: %d" when it compresses.
  int Empacota(const char* dados, int tamanho);

  // Opens a received datagram of `n` bytes. 0 when valid (Dados() and Md5Recebido()
  // then hold the message); -1 when the datagram is empty or larger than 51200 bytes,
  // its compressed body is not valid, or the length field is below 1 or larger than
  // the body allows; -2 when the digest does not match the data.
  int Desempacota(const uint8_t* bytes, int n);

  const uint8_t* Frame() const { return frame_.data(); }
  int TamanhoFrame() const { return static_cast<int>(frame_.size()); }

  // After a successful Desempacota: the data (zero-terminated through c_str()) and the
  // 32 digest characters received with it.
  const std::string& Dados() const { return dados_; }
  int TamanhoDados() const { return static_cast<int>(dados_.size()); }
  const std::string& Md5Recebido() const { return md5_recebido_; }

 private:
  void Embaralha(uint8_t* bytes, size_t n) const;

  int compacta_msg_;
  ChaveEmbaralhamento chave_;
  std::vector<uint8_t> frame_;
  std::string dados_;
  std::string md5_recebido_;
};
