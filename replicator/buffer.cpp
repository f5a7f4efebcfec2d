#include "replicator/buffer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/log.h"
#include "common/profile.h"
#include "replicator/lz77.h"
#include "replicator/md5.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The four characters of the length field read as the C library's atoi reads them
// (leading blanks, an optional sign, then digits up to the first other character).
int LeCampoTamanho(const uint8_t* campo) {
  size_t i = 0;
  while (i < 4 && (campo[i] == ' ' || (campo[i] >= '\t' && campo[i] <= '\r'))) ++i;
  bool negativo = false;
  if (i < 4 && (campo[i] == '+' || campo[i] == '-')) negativo = campo[i++] == '-';
  int valor = 0;
  for (; i < 4 && campo[i] >= '0' && campo[i] <= '9'; ++i) valor = valor * 10 + (campo[i] - '0');
  return negativo ? -valor : valor;
}

}  // namespace

ChaveEmbaralhamento ChavePadrao() {
  // Assembled from its pieces at run time rather than kept as one literal.
  constexpr uint8_t kAlto[6] = {0xA0, 0x30, 0x50, 0x90, 0x20, 0xD0};
  constexpr uint8_t kBaixo[6] = {0x07, 0x0E, 0x0C, 0x01, 0x0B, 0x04};
  ChaveEmbaralhamento chave;
  for (size_t i = 0; i < chave.size(); ++i) chave[i] = kAlto[i] | kBaixo[i];
  return chave;
}

std::optional<ChaveEmbaralhamento> InterpretaChave(std::string_view hex) {
  ChaveEmbaralhamento chave;
  if (hex.size() != 2 * chave.size()) return std::nullopt;
  for (size_t i = 0; i < chave.size(); ++i) {
    int alto = HexValue(hex[2 * i]), baixo = HexValue(hex[2 * i + 1]);
    if (alto < 0 || baixo < 0) return std::nullopt;
    chave[i] = static_cast<uint8_t>(alto << 4 | baixo);
  }
  return chave;
}

ChaveEmbaralhamento LeChaveEmbaralhamento(const std::string& diretorio) {
  const std::string ini = diretorio.empty() ? kIniSkelvane : diretorio + "/" + kIniSkelvane;
  const std::string texto = profile::ReadText(ini, "Config", "ChaveEmbaralhamento", "", 64);
  if (texto.empty()) return ChavePadrao();
  if (auto chave = InterpretaChave(texto)) return *chave;
  Log().Grava(1, "[%s] [%s] %s [%s]", "CBuffer", "LeChaveEmbaralhamento",
              "ChaveEmbaralhamento invalida (12 digitos hexadecimais); usando a chave padrao",
              texto.c_str());
  return ChavePadrao();
}

CBuffer::CBuffer(int compacta_msg, const ChaveEmbaralhamento& chave)
    : compacta_msg_(compacta_msg), chave_(chave) {}

CBuffer::~CBuffer() = default;

void CBuffer::Embaralha(uint8_t* bytes, size_t n) const {
  for (size_t i = 0; i < n; ++i) bytes[i] ^= chave_[i % chave_.size()];
}

int CBuffer::Empacota(const char* dados, int tamanho) {
  frame_.clear();
  // The length field has four digits: a longer text would shift the frame and no
  // receiver could ever accept it, so it is refused here instead of sent.
  if (tamanho < 0 || tamanho > kMaxCampoTamanho || (tamanho > 0 && dados == nullptr)) {
    Log().Grava(1, "[%s] [%s] Tamanho invalido: %d", "CBuffer", "Empacota", tamanho);
    return -1;
  }
  try {
    const size_t l = static_cast<size_t>(tamanho);
    frame_.resize(l + kSobrecarga);
    char campo[16];
    std::snprintf(campo, sizeof campo, "%4.4d", tamanho);
    // The flag digit: '1' is the one value that means "compressed"; CompactaMsg
    // values that are not a single digit are sent as '0'.
    frame_[0] = static_cast<uint8_t>(compacta_msg_ >= 0 && compacta_msg_ <= 9 ? '0' + compacta_msg_
                                                                               : '0');
    std::memcpy(frame_.data() + 1, campo, 4);
    if (l > 0) std::memcpy(frame_.data() + 5, dados, l);
    const std::string md5 = Md5::HexOf(dados, l);
    std::memcpy(frame_.data() + 5 + l, md5.data(), kTamanhoMd5);

    if (compacta_msg_ == 1) {
      std::vector<uint8_t> corpo = lz77::Compacta(frame_.data() + 1, frame_.size() - 1);
      const int original = static_cast<int>(frame_.size());
      frame_.resize(1 + corpo.size());
      std::memcpy(frame_.data() + 1, corpo.data(), corpo.size());
      Log().Grava(5, "Tamanho original: %d Novo Tamanho: %d", original, TamanhoFrame());
    }
  } catch (const std::bad_alloc&) {
    frame_.clear();
    Log().Grava(1, "[%s] [%s] Sem memoria para %d bytes", "CBuffer", "Empacota", tamanho);
    return -1;
  }
  Embaralha(frame_.data(), frame_.size());
  return 0;
}

int CBuffer::Desempacota(const uint8_t* bytes, int n) {
  dados_.clear();
  md5_recebido_.clear();
  if (bytes == nullptr || n < 1 || n > kMaxDatagrama) return -1;

  std::vector<uint8_t> plano(bytes, bytes + n);
  Embaralha(plano.data(), plano.size());
  if (plano[0] == '1') {
    // The decompressed body may be as long as the largest datagram.
    std::vector<uint8_t> corpo;
    if (!lz77::Descompacta(plano.data() + 1, plano.size() - 1, kMaxDatagrama, corpo)) return -1;
    plano.resize(1);
    plano.insert(plano.end(), corpo.begin(), corpo.end());
  }
  if (plano.size() < 5) return -1;
  const int l = LeCampoTamanho(plano.data() + 1);
  const size_t sobrecarga = kSobrecarga;
  if (l < 1 || plano.size() < sobrecarga || static_cast<size_t>(l) > plano.size() - sobrecarga)
    return -1;

  const char* texto = reinterpret_cast<const char*>(plano.data());
  dados_.assign(texto + 5, static_cast<size_t>(l));
  md5_recebido_.assign(texto + 5 + l, kTamanhoMd5);
  if (Md5::HexOf(dados_.data(), dados_.size()) != md5_recebido_) return -2;
  return 0;
}
