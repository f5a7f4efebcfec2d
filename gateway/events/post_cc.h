#pragma once
// CPostCC: the token table of 560 text slots in which a decoder collects the fields of a
// unit event (or the command path the tokens of a command post), and which formats the
// event post: items "#" + token (hexadecimal) + "," + length + "," + value, ended by
// CR LF.
//
// One object belongs to one thread. The only shared thing is the post counter
// [Post] IdSeqMsg of BMorvanta.ini, advanced under a process-wide lock.
#include <array>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Delivery fields of a queued command, filled from the header lines of a command text
// ("@Fone:", "@Operadora:" ...). Widths are the limits the filler keeps to.
struct CabecalhoComando {
  uint8_t Operadora = 0;
  std::string Fone;        // at most 20 characters
  std::string DDD;         // at most 4
  std::string CmdCSD;      // at most 20
  int32_t idCC = 0;
  int32_t Comunic = 0;     // communication-means word (low 16 bits used)
  std::string CStation;    // at most 10
  std::string PassWord;    // at most 10
  uint8_t DAddress = 0;
  std::string TerminalId;  // at most 20
  uint8_t TCentral = 0;
};

// Capacities the post is formatted with: header and fixed-block items, other items.
inline constexpr size_t kCapacidadeCabecalho = 100;
inline constexpr size_t kCapacidadeItem = 2056;

// The item written in place of a value too long for its capacity.
inline constexpr const char* kItemExcedido = "#FF,4,FFFF";

// Advances [Post] IdSeqMsg of BMorvanta.ini in `workdir` (empty: the current directory)
// and returns the new value: the stored value plus 1, values above 99999 becoming 1,
// written back before it is returned. No two threads of the process get the same value.
long ProximoIdSeqMsg(const std::string& workdir);

class CPostCC {
 public:
  static constexpr int kSlots = 560;

  // `workdir` holds BMorvanta.ini (empty: the current directory).
  explicit CPostCC(std::string workdir = "");
  virtual ~CPostCC();
  CPostCC(const CPostCC&) = delete;
  CPostCC& operator=(const CPostCC&) = delete;

  // Stores a copy of `text` (up to its first zero byte) in the slot. Returns 1, or 0 when
  // the token is outside 0..559 or the text is empty: the slot is then left as it was and
  // a debug line is written.
  int SetToken(int token, std::string_view text);
  // The value as "%d", then as SetToken.
  int SetTokenInt(int token, long value);
  // The slot's text, or nullptr when it is empty (or the token is outside the table).
  const char* GetToken(int token) const;
  // The slot read as a decimal (base 10) or hexadecimal (base 16) number, or -1 when the
  // slot is empty or does not start with a number.
  long GetTokenInt(int token, int base = 10) const;
  bool TemToken(int token) const { return GetToken(token) != nullptr; }

  // Empties every slot and the telephone field of the header, then sets token 50 = "0".
  void Limpa();

  // Appends the item of one token to `out`, formatted for an area of `capacity` bytes:
  // latitude/longitude (46, 47) as "ddd_mm_ss_t_H"; a value too long for the capacity as
  // kItemExcedido; an empty slot as "#%02X,0," (tokens 6, 49, 88, 89, 121) or
  // "#%02X,1,0" (every other token).
  void FormataToken(int token, std::string& out, size_t capacity = kCapacidadeItem) const;
  // The same, returning the item.
  std::string Item(int token, size_t capacity = kCapacidadeItem) const;

  // The event post of message code `codigo` into `post` (replacing its content):
  // header (with a new IdSeqMsg in token 1), the body of the code, the tail and CR LF.
  // `descricao_terminal` 1 (vehicle not registered) or 2 (transceiver not found) posts
  // the header code 131 or 142 and carries the real code in token 90.
  void FormataComandoPost(long codigo, std::string& post, int descricao_terminal);

  // The delivery fields of a command text (filled by the command-text parser).
  CabecalhoComando cabecalho;

  const std::string& workdir() const { return workdir_; }

  // Where the header's message number comes from: by default ProximoIdSeqMsg(workdir()).
  // A benchmark or a test may give another source; an empty function restores the default.
  void DefineFonteIdSeqMsg(std::function<long()> fonte) { fonte_id_seq_msg_ = std::move(fonte); }

 private:
  void FormataCabecalho(long codigo, std::string& post);
  void FormataBlocoFixo(std::string& post) const;

  std::string workdir_;
  std::function<long()> fonte_id_seq_msg_;
  std::array<std::string, kSlots> slots_;
};
