#pragma once
// What an event reader lends its handlers: the thread's base connection, its event
// writer, the registry, and the settings the handlers read at the reader's creation.
// The normal readers and the synchronism reader build one each; the handlers of
// tele-events (CTrataTeleEvento) and of confirmations and link states
// (CTrataConfirmacao) work only through it.
#include <cstdint>
#include <string>

class CSQL;
class CEnviaDadosMR;
class CEstatistica;
class CRegistro;

struct AmbienteLeitor {
  CSQL& base;                     // the reader thread's dbBase connection
  CEnviaDadosMR& escritor;        // the reader's event writer (both its connections are `base`)
  CRegistro& registro;            // vehicle matrix and ModCom list
  CEstatistica* estatistica = nullptr;  // process-wide statistics (may be null in tests)
  std::string workdir;            // directory of BMorvanta.ini and ARQSEQ.ini ("" = current)
  int32_t id_base = 0;            // [CCom] IdBase
  int32_t id_base_tabela_tbase = 600;  // [Config] IdBaseTabelaTBase
  int16_t data_center = 0;        // [Config] DataCenter
  int32_t tolerancia_les = 5;     // [Config] ToleranciaLES, minutes
  bool sincronismo = false;       // true for the synchronism reader
};
