#pragma once
// Field tool subcommands for the databases. Without --dir they find the embedded
// databases exactly as the gateway does: [BancoDados] of BMorvanta.ini in the current
// directory.
#include "tools/tool_commands.h"

// initdb [--dir DIR]: creates both databases (or brings their schema up to date) and
// prints their files and schema version.
int RunInitDb(const ToolArgs& args);

// sql [--db dbBase|dbQuintaro] [--dir DIR] "<T-SQL>": runs one statement through CSQL
// (translation included) and prints the rows it gives, columns separated by a tab, one
// row per line (NULL as "NULL"). A failed statement prints the database's error records
// to stderr and exits 1.
int RunSql(const ToolArgs& args);
