// The replication envelope: compressing a post with the indexed and the straightforward
// match search (same output), MD5, and Empacota of a typical burst message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "replicator/buffer.h"
#include "replicator/lz77.h"
#include "replicator/md5.h"

namespace {

// An event post of 1,000 characters: numbered tokens with dates, positions and texts.
const std::string& Post() {
  // The post is built once on first use. Items are appended until the text reaches at least 1000
  // characters, then it is cut to exactly 1000, so the last item may be truncated.
  static const std::string post = [] {
    std::string p;
    char item[200];
    for (int i = 0; p.size() < 1000; ++i) {
      std::snprintf(item, sizeof item,
                    "#5,4,%04d#6,11,%011d#7,19,2024/06/%02d 10:%02d:%02d#8,9,-23.%05d#9,9,-46.%05d"
                    "#1F,%d,RUA %d",
                    1001 + i % 3, 12345 + i, 1 + i % 28, i % 60, (i * 7) % 60, 55012 + i * 13,
                    63330 + i * 29, 6 + (i > 9), 100 + i * 17);
      p += item;
    }
    p.resize(1000);
    return p;
  }();
  return post;
}

// A burst message carrying the post, as the peers send them.
const std::string& Message() {
  // Adjacent literals join into a 34-character header (4 + 2 + 1 + 11 + 11 + 5), so the message is
  // 1034 characters.
  static const std::string message = "1001" "01" "R" "00000012345" "00000987654" "01000" + Post();
  return message;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The check aborts the whole run if the two searches disagree. It runs before the indexed
// benchmark, so the timings of both compare equal work.
void CheckSameOutput() {
  const std::string& post = Post();
  if (lz77::Compacta(Bytes(post), post.size()) !=
      lz77::CompactaReferencia(Bytes(post), post.size())) {
    std::fprintf(stderr, "indexed and straightforward compression differ\n");
    std::abort();
  }
}

void BM_CompressIndexed(benchmark::State& state) {
  CheckSameOutput();
  const std::string& post = Post();
  size_t out = 0;
  for (auto _ : state) {
    auto stream = lz77::Compacta(Bytes(post), post.size());
    // Only the last stream's size survives the loop. It is reported as bytes_out next to the 1000
    // bytes in.
    out = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["bytes_out"] = static_cast<double>(out);
  // Throughput counts input bytes, iterations × 1000, not compressed output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * post.size()));
}
BENCHMARK(BM_CompressIndexed);

void BM_CompressStraightforward(benchmark::State& state) {
  const std::string& post = Post();
  for (auto _ : state) {
    auto stream = lz77::CompactaReferencia(Bytes(post), post.size());
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * post.size()));
}
BENCHMARK(BM_CompressStraightforward);

void BM_Md5Message(benchmark::State& state) {
  const std::string& message = Message();
  for (auto _ : state) benchmark::DoNotOptimize(Md5::Of(message.data(), message.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_Md5Message);

// Arg: CompactaMsg (0 plain, 1 compressed).
void BM_EmpacotaMessage(benchmark::State& state) {
  const std::string& message = Message();
  // range(0) is the 0 or 1 given by Arg, which selects plain or compressed packing. Both cases use
  // ChavePadrao().
  CBuffer buffer(static_cast<int>(state.range(0)), ChavePadrao());
  for (auto _ : state) {
    // Any nonzero return aborts, so a failed pack never shows up as a fast one.
    if (buffer.Empacota(message.data(), static_cast<int>(message.size())) != 0) std::abort();
    benchmark::DoNotOptimize(buffer.Frame());
  }
  // This is the frame size from the last Empacota. It shows how much compression changes the
  // frame.
  state.counters["frame"] = buffer.TamanhoFrame();
}
BENCHMARK(BM_EmpacotaMessage)->Arg(0)->Arg(1);

void BM_DesempacotaMessage(benchmark::State& state) {
  const std::string& message = Message();
  CBuffer sender(1, ChavePadrao());
  // The message is packed once, before timing, by a sender built with 1. Every iteration unpacks
  // the same frame into the same receiver.
  sender.Empacota(message.data(), static_cast<int>(message.size()));
  CBuffer receiver(0, ChavePadrao());
  for (auto _ : state) {
    if (receiver.Desempacota(sender.Frame(), sender.TamanhoFrame()) != 0) std::abort();
    benchmark::DoNotOptimize(receiver.Dados().data());
  }
}
BENCHMARK(BM_DesempacotaMessage);

}  // namespace
