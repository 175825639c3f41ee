// Translation throughput: token-dense text at three sizes (linear time), plain text against
// memcpy, and the plain rebuild loop that the translation replaces.
#include <benchmark/benchmark.h>

#include <cstring>

#include "translation_oracle.h"
#include "translation.h"

namespace {

vantrel::ByteString Repeat(std::string_view piece, size_t size) {
  vantrel::ByteString text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

vantrel::ByteString DenseText(size_t size) {
  return Repeat("<65,66><CLS>x", size);
}
vantrel::ByteString PlainText(size_t size) {
  return Repeat("The quick brown fox jumps over the lazy dog, 0123456789. ", size);
}

void BM_TranslateDense(benchmark::State& state) {
  const vantrel::ByteString source = DenseText(static_cast<size_t>(state.range(0)));
  vantrel::ByteString text;
  // The translation works in place, so each round starts from a fresh copy of the text, as the
  // library's by-value send does; the plain loop below copies its text too.
  for (auto _ : state) {
    text = source;
    benchmark::DoNotOptimize(vantrel::TranslateText(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_TranslateDense)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);

void BM_TranslatePlain(benchmark::State& state) {
  const vantrel::ByteString source = PlainText(static_cast<size_t>(state.range(0)));
  vantrel::ByteString text = source;
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::TranslateText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_TranslatePlain)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The translation of a text without tokens makes one copy; memcpy is the floor for that.
void BM_Memcpy(benchmark::State& state) {
  const vantrel::ByteString source = PlainText(static_cast<size_t>(state.range(0)));
  vantrel::ByteString copy(source.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Memcpy)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_OracleDense(benchmark::State& state) {
  const vantrel::ByteString source = DenseText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::oracle::TranslateText(source));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_OracleDense)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
