/*
 * Runs the gateway from start to shutdown. InitInstance works through a fixed order: settings, the
 * single-instance and external-program refusals, statistics and window, the two database
 * connections with crash recovery and identity publication, the live-base check, the registry
 * load, the worker start and the message loop, and finally Finaliza. Workers come from the
 * ThreadsDoGateway table and share contexto_. Each worker adds itself to ativas_ under fim_mutex_
 * before it starts and removes itself when its body returns, waking fim_cv_. Finaliza waits on
 * that count for at most kEsperaThreadsMs. If it drops to zero, Finaliza joins every worker; if
 * not, it ends the process with _Exit.
 */
#include "gateway/app/bmorvanta_app.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <exception>
#include <thread>

#include "common/files.h"
#include "common/log.h"
#include "common/process_context.h"
#include "common/processes.h"
#include "common/profile.h"
#include "common/single_instance.h"
#include "common/sql/csql.h"
#include "common/sql/diagnostico.h"
#include "common/sql/embedded.h"
#include "common/sql/estatistica.h"
#include "common/sql/statement_corpus.h"
#include "gateway/app/inicio_base.h"
#include "gateway/app/sincroniza_tolvenic.h"
#include "gateway/events/le_evt_controlador.h"
#include "gateway/events/sinc_evt_controlador.h"

namespace {

// INI section that holds most of the gateway's settings.
constexpr const char* kConfig = "Config";
constexpr uint16_t kCodigoPrograma = 2;
// Seconds of tolerance handed to CDiagnostico together with kCodigoPrograma.
constexpr uint16_t kToleranciaSegundos = 5;
// Upper bound that QuantidadeLeitores applies to [Config] qtThreadsCC.
constexpr int32_t kMaxLeitores = 5;
// Pause after starting each event reader, spent waiting on the stop event.
constexpr uint32_t kPausaEntreLeitoresMs = 500;
constexpr const char* kMensagemJaNoAr = "Programa ja esta no ar...";

// An empty workdir leaves the bare name, which resolves against the current directory; "/opt/gw"
// with "x.ini" gives "/opt/gw/x.ini".
std::string NoDiretorio(const std::string& workdir, const std::string& nome) {
  return workdir.empty() ? nome : workdir + "/" + nome;
}

// ---- Worker thread bodies -----------------------------------------------------------

int CorpoVerificaCargaTerminais(ContextoGateway& c) { return VerificaCargaTerminais(c.registro); }

int CorpoSincronizaTolvenic(ContextoGateway& c) { return SincronizaTolvenic(c.workdir); }

// What the event readers take from the program; `qt_threads_cc` is the count start-up used.
RecursosLeitor RecursosDosLeitores(ContextoGateway& c) {
  // Built anew for every reader from values IniciaThreads has already set, qt_threads_cc included.
  // The partition counter and its lock go in as pointers, so every reader shares the same pair.
  return {c.workdir, c.registro, c.estatistica.get(),
          ChavesEnviaDados{c.id_base_tabela_tbase, c.insere20_evt, c.insere_eventos_mr},
          c.id_base, c.data_center, c.qt_threads_cc, &c.particao, &c.particao_lock};
}
int CorpoLeEvtControlador(ContextoGateway& c) { return LeEvtControlador(RecursosDosLeitores(c)); }
int CorpoSincControlador(ContextoGateway& c) { return SincControlador(RecursosDosLeitores(c)); }

// Reads the INI at start-up each time it is called. A missing key counts as 1 and starts the
// thread; any other value skips it.
bool TolvenicAtiva(const ContextoGateway& c) {
  return profile::ReadInt(NoDiretorio(c.workdir, kIniBMorvanta), kConfig, "AtualizaTolvenic", 1) == 1;
}

}  // namespace

// Built once on first call; C++ guarantees the initialisation of a local static even with
// concurrent callers.
const std::vector<EntradaThread>& ThreadsDoGateway() {
  // Start order: terminal-load watcher, event readers (Vezes::Leitores), synchronism
  // reader, controller command writer, status supervisor, central command reader, and
  // the external synchronisation last.
  static const std::vector<EntradaThread> threads = {
      {"VerificaCargaTerminais", CorpoVerificaCargaTerminais},
      {"LeEvtControlador", CorpoLeEvtControlador, EntradaThread::Vezes::Leitores},
      {"SincControlador", CorpoSincControlador},
      {"SincronizaTolvenic", CorpoSincronizaTolvenic, EntradaThread::Vezes::Uma, TolvenicAtiva},
  };
  return threads;
}

// Examples: 7 gives 5 and 3 stays 3. Zero or a negative value passes through unchanged, and
// IniciaThreads' reader loop then runs no iteration.
int32_t QuantidadeLeitores(int32_t configurado) {
  return configurado > kMaxLeitores ? kMaxLeitores : configurado;
}

// Owned through unique_ptr in threads_, so its address stays fixed while the worker lambda holds a
// raw pointer to it, even when the vector reallocates.
struct CBMorvantaApp::ThreadRodando {
  std::string nome;
  std::thread thread;
  bool terminou = false;  // under fim_mutex_
};

CBMorvantaApp::CBMorvantaApp(IShellGateway& shell, std::string workdir)
    : shell_(shell), contexto_(std::move(workdir)) {}

CBMorvantaApp::~CBMorvantaApp() {
  // Only an interrupted start-up leaves workers behind: they are stopped and joined.
  if (threads_.empty()) return;
  // The stop event is set before the joins, as in Finaliza, because join blocks until each body
  // returns.
  Process().stop_event.Set();
  for (const auto& t : threads_) t->thread.join();
}

std::string CBMorvantaApp::Ini() const { return NoDiretorio(contexto_.workdir, kIniBMorvanta); }

// Falls back to "." when getcwd fails, for example when the path is longer than PATH_MAX.
std::string CBMorvantaApp::Diretorio() const {
  if (!contexto_.workdir.empty()) return contexto_.workdir;
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// Checks existence without regard to case. On absence the message goes to the shell and false
// makes InitInstance refuse to start.
bool CBMorvantaApp::VerificaArquivo(const char* nome, const char* mensagem) {
  const std::string caminho = Diretorio() + "/" + nome;
  Log().Grava(1, "Verificando arquivo %s", caminho.c_str());
  if (FileExistsNoCase(caminho)) return true;
  shell_.MostraMensagem(mensagem);
  return false;
}

int CBMorvantaApp::InitInstance() {
  const std::string ini = Ini();
  const std::string& workdir = contexto_.workdir;

  // Refusals, before anything is opened.
  Process().SetWindowReady(false);
  // Reads up to 260 characters, with "bkp" as the default. The directory is created before the
  // first log line is written.
  const std::string dir_log = profile::ReadText(ini, "Debug", "NomeDiretorioLog", "bkp", 260);
  MakeDirectories(NoDiretorio(workdir, NormalisePath(dir_log)));
  Log().Grava(1, "INICIANDO BASE MORVANTA - %2.2d.%2.2d.%3.3d", kVersaoMaior, kVersaoMenor,
              kVersaoCompilacao);

  contexto_.id_base = profile::ReadInt(ini, "CCom", "IdBase", 0);
  contexto_.insere20_evt = static_cast<int16_t>(profile::ReadInt(ini, kConfig, "Insere20Evt", 0));
  contexto_.insere_eventos_mr = static_cast<int16_t>(profile::ReadInt(ini, kConfig, "InsereEventosMR", 0));
  contexto_.data_center = static_cast<int16_t>(profile::ReadInt(ini, kConfig, "DataCenter", 0));
  contexto_.particao = 0;

  // This process counts itself.
  if (CountProcessesNamed(kNomeProcessoGateway) > 1) {
    Log().Grava(1, "%s", kMensagemJaNoAr);
    return kSaidaRecusa;
  }
  // Held until the process ends.
  mutex_ = std::make_unique<SingleInstanceLock>(kMutexGateway);
  // Both instance checks log the same message and return kSaidaRecusa before any database is
  // opened.
  if (mutex_->already_running()) {
    Log().Grava(1, "%s", kMensagemJaNoAr);
    return kSaidaRecusa;
  }
  // The || short-circuits: atztolvenic.exe is checked only when wget.exe exists, so at most one
  // missing-file message is shown.
  if (!VerificaArquivo("wget.exe", "wget.exe não encontrado.") ||
      !VerificaArquivo("atztolvenic.exe", "atztolvenic.exe não encontrado.")) {
    return kSaidaRecusa;
  }
  contexto_.id_base_tabela_tbase = profile::ReadInt(ini, kConfig, "IdBaseTabelaTBase", 600);

  // The statistics, then the main window: from here on level-1 lines show in it.
  contexto_.estatistica = std::make_unique<CEstatistica>(workdir);
  // A null window leaves the window marked not ready, and start-up continues without one.
  if (IWindowSink* janela = shell_.CriaJanelaPrincipal()) {
    Process().SetWindow(janela);
    Process().SetWindowReady(true);
  }

  Log().Grava(5, "Iniciando Banco de Dados Thread principal");
  // Two connections on the main thread: sql_princ_ for dbBase and sql_princ_mr_ for dbQuintaro.
  sql_princ_ = std::make_unique<CSQL>(SqlProgram::Gateway, workdir);
  sql_princ_mr_ = std::make_unique<CSQL>(SqlProgram::Gateway, workdir);
  const std::string servidor = profile::ReadText(ini, kConfig, "Servidor", "127.0.0.1", 100);
  // A failed connection ends through FimDoProcesso with kSaidaNormal, not kSaidaRecusa; the tray
  // icon is removed first.
  if (!sql_princ_->Conecta(kDbBase, "bMorvanta", "kvt", servidor)) {
    Log().Grava(1, "[CBMorvantaApp][InitInstance] erro sql_princ->Conecta dbBase");
    shell_.RemoveIconeBandeja();
    return FimDoProcesso();
  }

  contexto_.registro.modcom.Carrega(*sql_princ_);
  // Segmented commands in flight are forgotten at every start.
  sql_princ_->ExecSqlCmd(kSqlTruncaSegmentados);
  // Runs before any reader exists, so a mark it moves in tNroSeq is what the readers start from.
  RecuperaQueda(*sql_princ_, workdir);

  const std::string servidor_mr = profile::ReadText(ini, kConfig, "ServidorMR", "127.0.0.1", 100);
  if (!sql_princ_mr_->Conecta(kDbQuintaro, "muzor", "muzor", servidor_mr)) {
    Log().Grava(1, "[CBMorvantaApp][InitInstance] erro sql_princMR->Conecta dbQuintaro");
    shell_.RemoveIconeBandeja();
    return FimDoProcesso();
  }
  PublicaIdentidade(*sql_princ_mr_, workdir);

  contexto_.diagnostico = std::make_unique<CDiagnostico>(
      kCodigoPrograma, kToleranciaSegundos, TextoVersao(kVersaoMaior, kVersaoMenor, kVersaoCompilacao));
  contexto_.diagnostico->Conexao(sql_princ_mr_.get());
  // The diagnostics are unbound before the connections are destroyed, because they hold the raw
  // pointer to sql_princ_mr_.
  if (contexto_.diagnostico->OutraBaseNoAr()) {
    Log().Grava(1, "Tem outra base no ar. Favor verificar.");
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    contexto_.diagnostico->Conexao(nullptr);
    sql_princ_.reset();
    sql_princ_mr_.reset();
    shell_.RemoveIconeBandeja();
    return kSaidaRecusa;
  }
  // The load and life rows are written only after the check, so a refused start writes neither.
  contexto_.diagnostico->GravaCarga();
  contexto_.diagnostico->GravaVida();

  // The registry is loaded on this thread before any reader exists.
  const int32_t carga = sql_princ_mr_->ExecSqlRetLong(kSqlLeCargaTerm);
  contexto_.registro.ultima_carga_term = carga;
  CarregaRegistro(contexto_.registro, *sql_princ_, *sql_princ_mr_, carga);

  IniciaThreads();

  Log().Grava(5, "Looping de mensagens");
  shell_.LoopDeMensagens();
  Finaliza();
  return FimDoProcesso();
}

void CBMorvantaApp::IniciaThreads() {
  // Read here rather than earlier so the value is in contexto_ before RecursosDosLeitores copies
  // it for each reader.
  contexto_.qt_threads_cc = QuantidadeLeitores(profile::ReadInt(Ini(), kConfig, "qtThreadsCC", 1));
  Log().Grava(5, "qtThreadsCC=%d", contexto_.qt_threads_cc);
  for (const EntradaThread& entrada : ThreadsDoGateway()) {
    if (entrada.ativa && !entrada.ativa(contexto_)) continue;
    if (entrada.vezes == EntradaThread::Vezes::Uma) {
      IniciaThread(entrada);
      continue;
    }
    // Each reader is followed by its pause, the last one included; three readers delay the next
    // entry by about 1.5 s.
    for (int32_t i = 0; i < contexto_.qt_threads_cc; ++i) {
      IniciaThread(entrada);
      Process().stop_event.Wait(kPausaEntreLeitoresMs);
    }
  }
}

// ativas_ is raised before the thread exists, so Finaliza never sees zero while a started worker
// has yet to run.
void CBMorvantaApp::IniciaThread(const EntradaThread& entrada) {
  auto rodando = std::make_unique<ThreadRodando>();
  ThreadRodando* t = rodando.get();
  t->nome = entrada.nome;
  {
    std::lock_guard<std::mutex> guard(fim_mutex_);
    ++ativas_;
  }
  // The body's return value is discarded; only a thrown std::exception changes what happens next.
  t->thread = std::thread([this, t, corpo = entrada.corpo] {
    try {
      corpo(contexto_);
    } catch (const std::exception& e) {
      // A worker must never vanish silently: the program stops and is restarted.
      Log().Grava(1, "[CBMorvantaApp] Thread %s interrompida: %s", t->nome.c_str(), e.what());
      Process().RequestShutdown();
    }
    // terminou and ativas_ change under one lock, so Finaliza's list of unfinished workers matches
    // the count it waited on.
    std::lock_guard<std::mutex> guard(fim_mutex_);
    t->terminou = true;
    --ativas_;
    fim_cv_.notify_all();
  });
  // threads_ is touched only by the thread that runs IniciaThreads, Finaliza and the destructor;
  // workers see just their own element.
  threads_.push_back(std::move(rodando));
}

void CBMorvantaApp::Finaliza() {
  // The statistics stop writing; their rates stay readable until the workers end.
  contexto_.estatistica->DesconectaBanco();
  Process().stop_event.Set();

  bool todas;
  {
    std::unique_lock<std::mutex> lock(fim_mutex_);
    // The predicate guards against spurious wake-ups. todas is false only if ativas_ is still
    // above zero after kEsperaThreadsMs.
    todas = fim_cv_.wait_for(lock, std::chrono::milliseconds(kEsperaThreadsMs), [this] { return ativas_ == 0; });
    if (!todas) {
      for (const auto& t : threads_) {
        if (!t->terminou) {
          Log().Grava(1, "[CBMorvantaApp][Finaliza] Thread %s nao terminou em %u ms", t->nome.c_str(),
                      kEsperaThreadsMs);
        }
      }
    }
  }
  if (!todas) {
    // A worker stuck in a call cannot be joined; the process ends around it.
    Log().Grava(5, "[BMorvantaApp] [InitInstance] FIM");
    // _Exit runs no destructors or atexit handlers, so the joins in the destructor never happen
    // and the exit code is 0.
    std::_Exit(kSaidaNormal);
  }
  // Clearing threads_ after the joins makes the destructor return at once.
  for (const auto& t : threads_) t->thread.join();
  threads_.clear();

  shell_.RemoveIconeBandeja();
  // The diagnostics go before the connections, for the same raw-pointer reason as in the live-base
  // refusal.
  contexto_.diagnostico.reset();
  sql_princ_.reset();
  sql_princ_mr_.reset();
}

// Every path that is not a refusal returns through here with kSaidaNormal.
int CBMorvantaApp::FimDoProcesso() {
  Log().Grava(5, "[BMorvantaApp] [InitInstance] FIM");
  return kSaidaNormal;
}

void RegisterAppStatements(StatementCorpus& corpus) {
  RegisterEstatisticaStatements(corpus);
  RegisterInicioStatements(corpus);
}
