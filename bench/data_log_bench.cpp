// The raw receiver log at its 5000-line cap, on one core:
//
//   build/bench/data_log_bench
//
// BM_AppendAtCap: one stamped line appended to a full log (the oldest goes).
// BM_WindowFrame: one headless ImGui frame with only the log window open, for
// an empty and a full log; only the visible lines are laid out, so the two
// should cost about the same.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/nav_app.h"
#include "gnss/data_log.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"
#include "ui/windows/data_log_window.h"

namespace {

using namespace std::chrono_literals;

const korvalin::UtcTime start = korvalin::UtcTime{} + 1'704'067'200s;
const std::string sentence = "RX $GPRMC,120000.00,A,5617.790,N,04356.166,E,5.0,124.0,010124,,,A*6C";

korvalin::DataLog full_log() {
    korvalin::DataLog log;
    for (std::size_t i = 0; i < korvalin::data_log_capacity; ++i) {
        korvalin::append_data_log(log, sentence, start + static_cast<int>(i) * 100ms);
    }
    return log;
}

void BM_AppendAtCap(benchmark::State& state) {
    korvalin::DataLog log = full_log();
    korvalin::UtcTime now = start;
    for (auto _ : state) {
        now += 100ms;
        korvalin::append_data_log(log, sentence, now);
        benchmark::DoNotOptimize(log.lines.back().data());
    }
}
BENCHMARK(BM_AppendAtCap);

void BM_WindowFrame(benchmark::State& state) {
    static ImFontAtlas atlas;
    static const bool fonts = [] {
        korvalin::set_ui_scale(1.0f);
        korvalin::load_ui_fonts(atlas, 1.0f);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
        return true;
    }();
    (void)fonts;
    ImGuiContext* context = ImGui::CreateContext(&atlas);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440.0f, 900.0f);
    io.DeltaTime = 1.0f / 30.0f;
    korvalin::install_base_style(1.0f);

    korvalin::NavApp app;
    app.show_data_log = true;
    if (state.range(0) != 0) app.data_log = full_log();
    const korvalin::ScreenRect map_rect{340.0, 50.0, 1440.0,
                                        850.0};  // the map of a 1440 x 900 window
    for (auto _ : state) {
        ImGui::NewFrame();
        korvalin::draw_data_log_window(app, map_rect);
        ImGui::Render();
    }
    state.counters["lines"] = static_cast<double>(app.data_log.lines.size());
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
