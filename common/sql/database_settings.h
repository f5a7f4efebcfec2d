#pragma once
// Which database driver a program uses and where the embedded databases live, read
// from the program's INI file (BMorvanta.ini for the gateway, Skelvane.ini for the
// replication client), section [BancoDados]:
//
//   Driver          "sqlite" (default): the embedded databases
//   DiretorioDados  data directory of the embedded databases (default "dados"); a
//                   relative path is taken from the program's working directory
//   EsperaOcupadoMs how long a call waits for another connection's lock before it
//                   fails, in milliseconds (default 30000)
#include <cstdint>
#include <memory>
#include <string>

#include "common/sql/sql_driver.h"

// The program a CSQL serves; the replication client's CSQL differs in its log lines and
// in how ExecSqlRetLong treats failures.
enum class SqlProgram { Gateway, Skelvane };

struct DatabaseSettings {
  std::string driver = "sqlite";
  std::string data_dir;  // resolved: absolute, or relative to the current directory
  int32_t busy_timeout_ms = 30000;
};

inline constexpr const char* kSecaoBancoDados = "BancoDados";
inline constexpr const char* kDriverEmbutido = "sqlite";
inline constexpr const char* kDiretorioDadosPadrao = "dados";
inline constexpr int32_t kEsperaOcupadoPadraoMs = 30000;

// The INI file of `program` ("BMorvanta.ini" or "Skelvane.ini").
const char* ProgramIni(SqlProgram program);

// Reads the settings from the INI file of `program` in `workdir` (empty: the current
// directory).
DatabaseSettings ReadDatabaseSettings(SqlProgram program, const std::string& workdir = "");

// The driver the settings name; nullptr (with an error record) for an unknown one.
std::unique_ptr<ISqlDriver> MakeSqlDriver(const DatabaseSettings& settings, SqlErrors* errors);
