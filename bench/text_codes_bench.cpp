// The control codes of one MTEXT with 1 000 000 "\P" line breaks (a drawing
// that is re-read at every start), and of as many bytes of plain text:
//
//   build/bench/text_codes_bench
//
// Both should take about the same time per byte: one pass over the text.

#include <benchmark/benchmark.h>

#include <string>

#include "dxf/dxf_entities.h"

namespace {

constexpr int text_repeats = 1'000'000;

void text_codes(benchmark::State& state, const std::string& piece) {
    std::string text;
    text.reserve(piece.size() * text_repeats);
    for (int i = 0; i < text_repeats; ++i) text += piece;
    for (auto _ : state) {
        std::string out = korvalin::replace_text_codes(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(text_codes, line_breaks, std::string("\\P"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(text_codes, plain, std::string("ab"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
