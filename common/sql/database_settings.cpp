/*
 * Turns the [BancoDados] section of a program's INI file into DatabaseSettings and builds the
 * driver those settings name. ReadDatabaseSettings resolves both the INI file and the data
 * directory against the working directory. MakeSqlDriver then accepts only the embedded driver,
 * compared without regard to case.
 */
#include "common/sql/database_settings.h"

#include <strings.h>

#include "common/files.h"
#include "common/profile.h"
#include "common/sql/sqlite_driver.h"

namespace {

constexpr size_t kCapacidadeTexto = 260;

std::string InWorkdir(const std::string& workdir, const std::string& path) {
  if (workdir.empty() || (!path.empty() && path.front() == '/')) return path;
  // An empty workdir or an absolute path leaves the path as given; e.g. workdir "run" and "dados"
  // give "run/dados", and "run/" avoids a doubled slash.
  return workdir.back() == '/' ? workdir + path : workdir + "/" + path;
}

}  // namespace

const char* ProgramIni(SqlProgram program) {
  return program == SqlProgram::Skelvane ? kIniSkelvane : kIniBMorvanta;
}

DatabaseSettings ReadDatabaseSettings(SqlProgram program, const std::string& workdir) {
  const std::string ini = InWorkdir(workdir, ProgramIni(program));
  DatabaseSettings s;
  s.driver = profile::ReadText(ini, kSecaoBancoDados, "Driver", kDriverEmbutido, kCapacidadeTexto);
  std::string dir = NormalisePath(
      profile::ReadText(ini, kSecaoBancoDados, "DiretorioDados", kDiretorioDadosPadrao, kCapacidadeTexto));
  // A setting that normalises to empty falls back to the default directory.
  if (dir.empty()) dir = kDiretorioDadosPadrao;
  // An existing directory written in another case is the one meant.
  s.data_dir = ResolveNoCase(InWorkdir(workdir, dir));
  s.busy_timeout_ms = profile::ReadInt(ini, kSecaoBancoDados, "EsperaOcupadoMs", kEsperaOcupadoPadraoMs);
  // A negative wait is clamped to 0.
  if (s.busy_timeout_ms < 0) s.busy_timeout_ms = 0;
  return s;
}

std::unique_ptr<ISqlDriver> MakeSqlDriver(const DatabaseSettings& settings, SqlErrors* errors) {
  if (strcasecmp(settings.driver.c_str(), kDriverEmbutido) == 0) {
    return std::make_unique<SqliteDriver>(settings.data_dir, settings.busy_timeout_ms);
  }
  // The error record is optional: a null errors pointer still yields nullptr.
  if (errors) errors->push_back({sqlres::kFail, "unknown database driver \"" + settings.driver + "\""});
  return nullptr;
}
