#pragma once
// CEnviaDadosMR, the central event writer: every finished post leaves the gateway
// through one of these. It stores a post
//  - as a row of the module's control table TEvtPostCtrl<nn> (InsereEventoControleMR,
//    SendData),
//  - as a row of the module's post table TEvtPost<nn> (InsereEvento),
//  - as an event row of the gateway's queue TPost (InsereEventoControleBase, when the
//    owner lent no central-side connection),
//  - in batches of twenty events through spCCInsere20EvtMR and, on the replication
//    server, spCCInsere20EvtRepli (InsereEventosVeic).
//
// Module 03 writes to the half-day tables: TEvtPostCtrl03_01 / TEvtPost03_01 before
// noon (local time), TEvtPostCtrl03_02 / TEvtPost03_02 from 12:00 on.
//
// Each producing thread owns its writer: a writer is used by one thread, holds no lock,
// and borrows its owner's connections, which must outlive it (in the gateway's threads
// both are the owner's dbBase connection).
//
// Batching (Insere20Evt = 1): an event waits in its batch until the twentieth event
// arrives, or until an event arrives 10 s or more after the previous call; that event
// flushes the batch together with itself. Events still waiting are sent only by a
// later call or by EnviaPendentes, which the owner calls before it closes its
// connections (the destructor does not touch the connections).
//
// Posts and module names travel between single quotes in the batch statements; their
// quotes are doubled there, so every post reaches the table exactly as it was given,
// whichever path it takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CSQL;
class StatementCorpus;

// The process-wide switches of the writers, read once at start-up from [Config] of
// BMorvanta.ini by the program and handed to every writer.
struct ChavesEnviaDados {
  int32_t id_base_tabela_tbase = 600;  // IdBaseTabelaTBase: base number of the rows
  int16_t insere20_evt = 0;            // Insere20Evt: 1 batches events by twenty
  // InsereEventosMR: which events go to the central batch. 0 every event, 1 only
  // code 154000, 2 only codes 154000 and 145000, any other value none.
  int16_t insere_eventos_mr = 0;
};

// The statement templates of the writer.
inline constexpr const char* kSqlInsere20EvtMR = "exec spCCInsere20EvtMR %d";
inline constexpr const char* kSqlTriploEvtMR = ",'%s','%s',%ld";  // ModCom, post, code
inline constexpr const char* kSqlTriploEvtMRVazio = ",'','',-1";
inline constexpr const char* kSqlInsere20EvtRepli = "exec spCCInsere20EvtRepli %d";
inline constexpr const char* kSqlTriploEvtRepli = ",'%s',%ld,%d";  // post, vehicle, code
inline constexpr const char* kSqlTriploEvtRepliVazio = ",'',-1,0";
inline constexpr const char* kSqlInsereEvtPostCtrl =
    "insert into [TEvtPostCtrl%s] (idBase, ModCom, Post, DHEntrada ) VALUES (?,?,?,GetDate())";
inline constexpr const char* kSqlInsereEvtPost =
    "insert into [TEvtPost%s] (idBase, ModCom, Post, DHEntrada ) VALUES (?,?,?,GetDate())";
inline constexpr const char* kSqlInsereTPostEvento =
    "insert into [TPost] (idBase, TipoPost, ModCom, Post, DHEntrada, DHUpdate, Fila) VALUES "
    "(?,'E',?,?,GetDate(),GetDate(),0)";

class CEnviaDadosMR {
 public:
  // Room of a batch statement, terminating zero included: the head and the twenty
  // triples of a batch stay below it. An event whose triple does not fit beside the
  // events already waiting sends them first; an event whose triple does not fit even
  // in an empty batch is sent at once in a batch of its own (beyond this size), so a
  // post is never cut.
  static constexpr size_t kTamBatch = 128000;
  static constexpr int kEventosPorBatch = 20;
  static constexpr uint32_t kIntervaloBatchMs = 10000;

  // `central` (connection A): control and post tables and the central batch;
  // `replicacao` (connection B): TPost and the replication batch. Either may be
  // nullptr. Reads [Config] ServidorReplicacao (default 0) of BMorvanta.ini in
  // `workdir` (empty: the current directory).
  CEnviaDadosMR(CSQL* central, CSQL* replicacao, const ChavesEnviaDados& chaves,
                const std::string& workdir = "");
  // Both connections are `base` (the gateway's threads).
  CEnviaDadosMR(CSQL& base, const ChavesEnviaDados& chaves, const std::string& workdir = "")
      : CEnviaDadosMR(&base, &base, chaves, workdir) {}
  virtual ~CEnviaDadosMR();
  CEnviaDadosMR(const CEnviaDadosMR&) = delete;
  CEnviaDadosMR& operator=(const CEnviaDadosMR&) = delete;

  // Lends other connections (nullptr: none).
  void DefineConexoes(CSQL* central, CSQL* replicacao);

  // An event of a vehicle: into the central batch (as the switches say) and, on the
  // replication server, for module texts starting with "ModCom01", into the
  // replication batch. `ignorado` is not used. Returns the length of the central batch
  // statement as it is left (the head alone when nothing waits).
  size_t InsereEventosVeic(std::string_view modcom, int32_t veiculo, int32_t ignorado,
                           std::string_view post, int32_t codigo);

  // InsereEventoControleMR when a central connection was lent, otherwise
  // InsereEventoControleBase. True.
  bool InsereEventoControle(std::string_view modcom, std::string_view post);
  // A row of TEvtPostCtrl<suffix> through the central connection. True, also when the
  // row could not be written (logged; the post is lost and the program goes on). A
  // module text that is not "ModCom" and two digits names no table: logged, nothing
  // written.
  bool InsereEventoControleMR(std::string_view modcom, std::string_view post);
  // An event row of TPost through the replication connection, module number read
  // from "ModCom<n>" (0 when it does not read). True.
  bool InsereEventoControleBase(std::string_view modcom, std::string_view post);
  // A row of TEvtPost<suffix> through the central connection; as InsereEventoControleMR.
  bool InsereEvento(std::string_view modcom, std::string_view post);
  // InsereEventoControleMR when a central connection was lent; nothing otherwise. True.
  bool SendData(std::string_view modcom, const std::string& post);

  // Sends the events waiting in both batches, each batch completed with empty triples.
  void EnviaPendentes();

  int EventosNoBatchCentral() const { return central_batch_.eventos; }
  int EventosNoBatchReplicacao() const { return replicacao_batch_.eventos; }
  int16_t ServidorReplicacao() const { return servidor_replicacao_; }

 private:
  // One of the two batches: the statement being built and the events waiting in it.
  struct Batch {
    const char* cabeca;     // head format, with the base number
    const char* vazio;      // the empty triple that completes a batch
    const char* msg_erro;   // logged when the batch cannot be sent
    std::string texto;
    int eventos = 0;
  };

  bool PassaFiltroMR(int32_t codigo) const;
  // Adds an event's triple to `b`; sends the batch unless `mantem`.
  void Insere(Batch& b, CSQL* csql, const std::string& triplo, bool mantem);
  bool Cabe(const Batch& b, size_t tam_triplo) const;
  // Completes `b` with empty triples, runs it on `csql` and starts it again.
  void Executa(Batch& b, CSQL* csql);
  void Reinicia(Batch& b);
  // TEvtPostCtrl<suffix> when `controle`, otherwise TEvtPost<suffix>.
  void InsereNaTabela(bool controle, std::string_view modcom, std::string_view post);

  CSQL* central_ = nullptr;
  CSQL* replicacao_ = nullptr;
  ChavesEnviaDados chaves_;
  Batch central_batch_;
  Batch replicacao_batch_;
  int16_t servidor_replicacao_ = 0;
  uint32_t ultima_chamada_ = 0;  // tick of the previous InsereEventosVeic
};

// The writer's statement templates, for the statement corpus.
void RegisterWriterStatements(StatementCorpus& corpus);
