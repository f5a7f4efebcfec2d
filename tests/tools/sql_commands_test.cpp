/*
 * Checks initdb and sql run as the gateway would: database files are found through the BancoDados
 * section of the gateway INI or through --dir. initdb prints each database name with its file path
 * and gives the same output on a second run. sql accepts T-SQL as the programs write it and prints
 * rows tab-separated. Bad arguments exit 2 with usage, database errors exit 1 with a hex error
 * code, and an unsupported driver fails initdb.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/profile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

namespace {

using ToolRun = ProgramRun;

// Runs morvanta-tool with `args` in `workdir`.
ToolRun Tool(const TempDir& workdir, const std::vector<std::string>& args) { return RunTool(workdir, args); }

TEST(SqlCommandsTest, InitdbAndSqlFindTheDatabasesAsTheGatewayDoes) {
  TempDir dir;
  // The backslash written here appears as a slash in the path initdb prints.
  profile::WriteText(dir / kIniBMorvanta, "BancoDados", "DiretorioDados", "bases\\principal");

  ToolRun init = Tool(dir, {"initdb"});
  ASSERT_EQ(init.code, 0) << init.err;
  EXPECT_NE(init.out.find("dbBase\tbases/principal/dbBase.sqlite\n"), std::string::npos)
      << init.out;
  EXPECT_TRUE(dir.Exists("bases/principal/dbQuintaro.sqlite"));
  EXPECT_EQ(Tool(dir, {"initdb"}).out, init.out);  // a second run changes nothing

  // T-SQL as the programs write it, on either database, rows tab-separated.
  ASSERT_EQ(Tool(dir, {"sql", "insert into tEvt01 (Post) values ('7A''B')"}).code, 0);
  ASSERT_EQ(Tool(dir, {"sql", "insert into tEvt01 (Post) values (NULL)"}).code, 0);
  ToolRun rows = Tool(dir, {"sql", "select top 5 NrSeq, Post, 1.5 from tEvt01 (nolock) order by NrSeq"});
  EXPECT_EQ(rows.code, 0) << rows.err;
  // The doubled quote is stored as one quote, a NULL column prints as NULL, and NrSeq numbers the
  // rows 1 and 2.
  EXPECT_EQ(rows.out, "1\t7A'B\t1.5\n2\tNULL\t1.5\n");
  ToolRun central = Tool(dir, {"sql", "--db", "dbQuintaro", "select count(*) from tVeiculo"});
  EXPECT_EQ(central.code, 0) << central.err;
  EXPECT_EQ(central.out, "0\n");
  ToolRun value = Tool(dir, {"sql", "exec spCarregaModRas 600, 'ModCom09'"});
  EXPECT_EQ(value.out, "1\n");
}

TEST(SqlCommandsTest, DirOptionErrorsAndUsage) {
  TempDir dir;
  // --dir overrides the directory: the database is created under "outro" and no "dados" directory
  // appears.
  ToolRun rows = Tool(dir, {"sql", "--dir", dir / "outro", "select 1, 'a'"});
  EXPECT_EQ(rows.code, 0) << rows.err;
  EXPECT_EQ(rows.out, "1\ta\n");
  EXPECT_TRUE(dir.Exists("outro/dbBase.sqlite"));
  EXPECT_FALSE(dir.Exists("dados"));

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // part of stderr
  } cases[] = {
      {{"sql", "--dir", dir / "outro", "select * from tNaoExiste"}, 1, "0x80040e14"},
      {{"sql", "--dir", dir / "outro", "select 1/0"}, 1, "morvanta-tool sql: 0x"},
      {{"sql", "--db", "dbOutro", "select 1"}, 2, "usage"},
      {{"sql"}, 2, "usage"},
      {{"sql", "select 1", "select 2"}, 2, "usage"},
      {{"initdb", "extra"}, 2, "usage"},
      {{"initdb", "--dir"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    ToolRun run = Tool(dir, c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(run.code, c.status);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }

  // With "odbc" as the driver initdb exits 1 and names the driver on stderr.
  profile::WriteText(dir / kIniBMorvanta, "BancoDados", "Driver", "odbc");
  ToolRun other = Tool(dir, {"initdb"});
  EXPECT_EQ(other.code, 1);
  EXPECT_NE(other.err.find("odbc"), std::string::npos);
}

}  // namespace
