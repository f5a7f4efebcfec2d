#pragma once
// What the tele-event decoders need from the base database: the pending remote operation
// of a vehicle (tComandoPralto) and the first part of a segmented text waiting in
// tEvtMacro for its last part. CSqlDecoderStore (decoder_store_sql.h) is the real one.
#include <string>
#include <string_view>

// The two families of segmented texts differ in the statements they use: macro texts
// store their hash and read it back trimmed; free and binary texts store "00000000".
enum class TextoSegmentado { Macro, Livre };

struct ParteGuardada {
  std::string msg;   // the stored text, as it was received (quotes not doubled)
  std::string hash;  // the stored hash
};

class IDecoderStore {
 public:
  virtual ~IDecoderStore() = default;
  // The identifier of the vehicle's pending remote operation, 0 when there is none.
  virtual long OperacaoRemotaPendente(long veiculo) = 0;
  // Replaces whatever part waits for the vehicle with this first part.
  virtual void GuardaPrimeiraParte(TextoSegmentado tipo, long veiculo, std::string_view msg,
                                   std::string_view hash) = 0;
  // The part waiting for the vehicle; false when there is none.
  virtual bool LePrimeiraParte(TextoSegmentado tipo, long veiculo, ParteGuardada* parte) = 0;
  // Removes the part waiting for the vehicle.
  virtual void ApagaPrimeiraParte(long veiculo) = 0;
};
