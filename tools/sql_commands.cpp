/*
 * Implements the initdb and sql subcommands over the embedded databases. Both read --db and --dir
 * with ParseOptions, then Settings picks the data directory: --dir alone, or the gateway's
 * database settings, which must name the embedded driver. initdb installs or updates both
 * databases and prints their paths and schema version. sql connects to one database through CSQL,
 * runs one statement and prints its rows tab-separated. Usage errors exit 2 and database errors
 * exit 1.
 */
#include "tools/sql_commands.h"

#include <cstdio>
#include <string>

#include "common/sql/csql.h"
#include "common/sql/database_settings.h"
#include "common/sql/embedded.h"
#include "common/sql/sqlite_driver.h"

namespace {

struct SqlOptions {
  std::string database = kDbBase;
  std::string dir;
  bool has_dir = false;
  std::vector<std::string> rest;
};

// Reads --db and --dir; the other arguments are kept in order. False on a flag
// without its value.
bool ParseOptions(const ToolArgs& args, SqlOptions* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    // A --db or --dir in the last position has no value and fails the whole parse.
    if ((args[i] == "--db" || args[i] == "--dir") && i + 1 >= args.size()) return false;
    if (args[i] == "--db") {
      // A repeated flag keeps its last value.
      options->database = args[++i];
    } else if (args[i] == "--dir") {
      options->dir = args[++i];
      options->has_dir = true;
    } else {
      options->rest.push_back(args[i]);
    }
  }
  return true;
}

// The gateway's settings, or the embedded driver on `--dir`. False (with a message)
// when the configured driver keeps no embedded databases.
bool Settings(const SqlOptions& options, const char* command, DatabaseSettings* settings) {
  // With --dir only data_dir is set; every other setting keeps DatabaseSettings' default,
  // including the busy timeout that initdb passes on.
  if (options.has_dir) {
    settings->data_dir = options.dir;
    return true;
  }
  *settings = ReadDatabaseSettings(SqlProgram::Gateway);
  if (settings->driver != kDriverEmbutido) {
    std::fprintf(stderr, "morvanta-tool %s: the configured driver \"%s\" keeps no embedded databases\n",
                 command, settings->driver.c_str());
    return false;
  }
  return true;
}

void PrintErrors(const char* command, const SqlErrors& errors) {
  // An empty error list still prints one "failed" line, so a failure never passes silently.
  if (errors.empty()) std::fprintf(stderr, "morvanta-tool %s: failed\n", command);
  for (const SqlError& e : errors) {
    std::fprintf(stderr, "morvanta-tool %s: 0x%08x %s\n", command, static_cast<unsigned>(e.hresult),
                 e.description.c_str());
  }
}

}  // namespace

int RunInitDb(const ToolArgs& args) {
  SqlOptions options;
  // initdb takes only --dir: any positional argument, or a --db naming anything but kDbBase, is a
  // usage error.
  if (!ParseOptions(args, &options) || !options.rest.empty() || options.database != kDbBase) {
    std::fprintf(stderr, "usage: morvanta-tool initdb [--dir DIR]\n");
    return 2;
  }
  DatabaseSettings settings;
  if (!Settings(options, "initdb", &settings)) return 1;
  int version = 0;
  std::string error;
  if (!InstallEmbeddedDatabases(settings.data_dir, settings.busy_timeout_ms, &version, &error)) {
    std::fprintf(stderr, "morvanta-tool initdb: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\t%s\n", kDbBase, EmbeddedDatabasePath(settings.data_dir, kDbBase).c_str());
  std::printf("%s\t%s\n", kDbQuintaro, EmbeddedDatabasePath(settings.data_dir, kDbQuintaro).c_str());
  std::printf("versao\t%d\n", version);
  return 0;
}

int RunSql(const ToolArgs& args) {
  SqlOptions options;
  // An unknown --db name makes CanonicalDatabaseName test false, so "--db foo" is a usage error.
  if (!ParseOptions(args, &options) || options.rest.size() != 1 || !CanonicalDatabaseName(options.database)) {
    std::fprintf(stderr, "usage: morvanta-tool sql [--db dbBase|dbQuintaro] [--dir DIR] \"<T-SQL>\"\n");
    return 2;
  }
  DatabaseSettings settings;
  if (!Settings(options, "sql", &settings)) return 1;
  CSQL csql(SqlProgram::Gateway, settings);
  // User, password and server are passed empty.
  if (!csql.Conecta(CanonicalDatabaseName(options.database), "", "", "")) {
    PrintErrors("sql", csql.UltimosErros());
    return 1;
  }
  CSQLConsultaTexto consulta;
  if (!consulta.Abre(csql, options.rest[0])) {
    PrintErrors("sql", csql.UltimosErros());
    return 1;
  }
  while (consulta.Proxima()) {
    const std::vector<std::string>& row = consulta.Linha();
    std::string line;
    // Columns are joined with a single tab, with no tab after the last one.
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += '\t';
      line += row[i];
    }
    std::printf("%s\n", line.c_str());
  }
  // Errors recorded while rows were read make the run exit 1, even after some rows were printed.
  if (!csql.UltimosErros().empty()) {  // a row could not be read
    PrintErrors("sql", csql.UltimosErros());
    return 1;
  }
  return 0;
}
