#include <benchmark/benchmark.h>

#include <string>

#include "common/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// A 20-line INI file like the gateway's.
void WriteSample(const TempDir& dir, const std::string& name) {
  dir.Write(name,
            "; crash marks\r\n[Config]\r\nNrUltSeqTratado=123456\r\nNrUltSeqLido=0\r\n\r\n"
            "[Debug]\r\nNivelLog=5\r\nGravaLN01=1\r\nNomeDiretorioLog=bkp\r\nQtdMaxLog=5\r\nIndiceLog=3\r\n"
            "TamMaxLog=10000000\r\n\r\n[iCom]\r\nPort=6000\r\nTimeout=50000\r\nNroTentativas=10\r\n"
            "TimeoutSolar=15000\r\n[Post]\r\nIdSeqMsg=4711\r\n");
}

// `asked` names the file as a caller does; the replication client names it in another
// case than it has on disk, which costs a directory scan per read.
void BM_ReadInt(benchmark::State& state, const char* on_disk, const char* asked) {
  TempDir dir;
  WriteSample(dir, on_disk);
  const std::string file = dir / asked;
  for (auto _ : state) benchmark::DoNotOptimize(profile::ReadInt(file, "Post", "IdSeqMsg", 0));
}
BENCHMARK_CAPTURE(BM_ReadInt, same_case, "BMorvanta.ini", "BMorvanta.ini");
BENCHMARK_CAPTURE(BM_ReadInt, other_case, "BMorvanta.ini", "BMorvanta.INI");

void BM_ReadTextMissingFile(benchmark::State& state) {
  TempDir dir;
  const std::string file = dir / "BMorvanta.ini";
  for (auto _ : state) {
    benchmark::DoNotOptimize(profile::ReadText(file, "Config", "Servidor", "127.0.0.1", 100));
  }
}
BENCHMARK(BM_ReadTextMissingFile);

// What a reader does before every event: the same length, overwritten in place; a
// value that changes length makes a whole new file, renamed over the old one.
void BM_WriteInt(benchmark::State& state, long first, long second) {
  TempDir dir;
  WriteSample(dir, "ARQSEQ.ini");
  const std::string file = dir / "ARQSEQ.ini";
  const long values[] = {first, second};
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(profile::WriteInt(file, "Config", "NrUltSeqTratado", values[++i % 2]));
  }
}
BENCHMARK_CAPTURE(BM_WriteInt, same_length, 1234567, 1234568);
BENCHMARK_CAPTURE(BM_WriteInt, changing_length, 9, 10);

}  // namespace
