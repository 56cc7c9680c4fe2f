// CPU time of one map frame over a synthetic chart of a million segments
// (20 000 random-walk polylines of 51 points over about 40 x 30 km): projection,
// culling and building ImGui's draw lists in a headless context, no renderer.
// The "vertices" counter is what the frame hands to the GPU.
//
//   build/bench/korvalin_map_paint_bench
//
// Views, in a 1100 x 800 point map:
//   fit       - as fit_view_to_drawing leaves it (its minimum zoom of 5000 shows
//               about a ninth of this chart)
//   zoom20    - twenty times closer on the same centre
//   whole     - zoomed out until every segment is on the map
// Painters: layers - draw_layers with the prepared drawing; every_segment - one
// AddLine per segment with every point projected, for comparison.
// texts - a chart of only labels ("Буй 12", 12 points high), all on the map,
// each drawn over its halo.
// first_frame - the same views drawn as the first frame of a fresh ImGui
// context, whose draw list starts empty.
// long_line - one random-walk polyline of ten million points (steps of 1 to 10 m).
// Picture, LongLinePicture - the same lines painted into a picture of the map,
// as the worker paints them for a view.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <string>

#include "headless_imgui.h"
#include "map/chart_raster.h"
#include "map/map_view.h"
#include "map/prepared_drawing.h"
#include "ui/map/layer_painter.h"

namespace {

using namespace korvalin;

constexpr GeoPoint chart_centre{56.2965, 43.9361};
constexpr double chart_width_m = 40000.0;
constexpr double chart_height_m = 30000.0;
constexpr int polyline_count = 20000;
constexpr int points_per_polyline = 51;
constexpr double min_step_m = 5.0;
constexpr double max_step_m = 60.0;
constexpr double metres_per_degree_lat = 111320.0;  // roughly; it only shapes the test chart
constexpr ScreenRect map_rect{340.0, 50.0, 1440.0, 850.0};  // 1100 x 800 points
constexpr float closer = 20.0f;
constexpr int long_line_points = 10'000'000;
constexpr double long_min_step_m = 1.0;
constexpr double long_max_step_m = 10.0;

// Colours and DXF line widths as charts mix them: mostly 1, some 2 and 1.43.
DxfDrawing synthetic_chart() {
    std::mt19937 random(20240513);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double metres_per_degree_lon =
        metres_per_degree_lat * std::cos(chart_centre.lat * std::numbers::pi / 180.0);
    const RgbaColor colours[] = {{20, 20, 20, 255}, {0, 90, 200, 255}, {200, 40, 40, 255},
                                 {0, 140, 60, 255}, {120, 80, 0, 255}, {90, 90, 90, 200}};
    DxfDrawing chart;
    chart.name = "synthetic";
    chart.polylines.reserve(polyline_count);
    chart.points.reserve(static_cast<std::size_t>(polyline_count) * points_per_polyline);
    std::vector<GeoPoint> line;
    for (int i = 0; i < polyline_count; ++i) {
        line.clear();
        double north = (unit(random) - 0.5) * chart_height_m;
        double east = (unit(random) - 0.5) * chart_width_m;
        double heading = unit(random) * 2.0 * std::numbers::pi;
        for (int k = 0; k < points_per_polyline; ++k) {
            line.push_back({chart_centre.lat + north / metres_per_degree_lat,
                            chart_centre.lon + east / metres_per_degree_lon});
            heading += (unit(random) - 0.5) * 0.8;
            const double step = min_step_m + unit(random) * (max_step_m - min_step_m);
            north += std::cos(heading) * step;
            east += std::sin(heading) * step;
        }
        add_polyline(chart, "0", line, colours[i % std::size(colours)],
                     i % 10 == 0   ? 2.0f
                     : i % 10 == 5 ? 1.43f
                                   : 1.0f);
    }
    return chart;
}

DxfDrawing long_line() {
    std::mt19937 random(20270104);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double metres_per_degree_lon =
        metres_per_degree_lat * std::cos(chart_centre.lat * std::numbers::pi / 180.0);
    std::vector<GeoPoint> line;
    line.reserve(long_line_points);
    double north = 0.0;
    double east = 0.0;
    double heading = 0.0;
    for (int k = 0; k < long_line_points; ++k) {
        line.push_back({chart_centre.lat + north / metres_per_degree_lat,
                        chart_centre.lon + east / metres_per_degree_lon});
        heading += (unit(random) - 0.5) * 0.8;
        const double step = long_min_step_m + unit(random) * (long_max_step_m - long_min_step_m);
        north += std::cos(heading) * step;
        east += std::sin(heading) * step;
    }
    DxfDrawing chart;
    chart.name = "long line";
    add_polyline(chart, "0", line, {0, 90, 200, 255}, 1.0f);
    return chart;
}

struct Chart {
    DxfDrawing drawing;
    PreparedDrawing prepared = prepare_drawing(drawing);
    MapView fit;

    explicit Chart(DxfDrawing d) : drawing(std::move(d)) {
        fit_view_to_bounds(fit, *prepared.bounds);
    }
};

struct Bench {
    ImGuiContext* context = create_headless_imgui();
    Chart chart{synthetic_chart()};
};

Bench& bench() {
    static Bench b;
    return b;
}

const Chart& long_chart() {
    bench();  // the ImGui context
    static const Chart c{long_line()};
    return c;
}

enum class View { Fit, Zoom20, Whole };

MapView view_of(const Chart& chart, View which) {
    MapView view = chart.fit;
    if (which == View::Zoom20) view.zoom *= closer;
    if (which == View::Whole) {
        // Every point on the map: the chart's span in Mercator points at zoom 1.
        const MercatorBox& box = chart.prepared.grid.bounds;
        const double span_x = (box.max_x - box.min_x) * 360.0;
        const double span_y = (box.max_y - box.min_y) * 360.0;
        const double width = map_rect.right - map_rect.left;
        const double height = map_rect.bottom - map_rect.top;
        view.zoom = static_cast<float>(0.95 * std::min(width / span_x, height / span_y));
    }
    return view;
}

// Every segment through AddLine, every point projected: what the painter avoids.
void paint_every_segment(ImDrawList& dl, const MapView& view) {
    const MapProjection projection = map_projection(view, map_rect);
    dl.PushClipRect(ImVec2(static_cast<float>(map_rect.left), static_cast<float>(map_rect.top)),
                    ImVec2(static_cast<float>(map_rect.right), static_cast<float>(map_rect.bottom)),
                    true);
    for (const DxfPolyline& line : bench().chart.drawing.polylines) {
        const ImU32 colour = IM_COL32(line.color.r, line.color.g, line.color.b, line.color.a);
        const std::span<const GeoPoint> points = polyline_points(bench().chart.drawing, line);
        ScreenPoint a = project(projection, points.front());
        for (std::size_t i = 1; i < points.size(); ++i) {
            const ScreenPoint b = project(projection, points[i]);
            dl.AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), colour, line.width);
            a = b;
        }
    }
    dl.PopClipRect();
}

template <class Paint>
int frame(Paint&& paint) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("map", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    paint(*ImGui::GetWindowDrawList());
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
}

void paint_layers(benchmark::State& state, const Chart& chart, View which) {
    const MapView view = view_of(chart, which);
    const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(chart.prepared)};
    MapLayers layers;
    layers.drawings = visible;
    int vertices = 0;
    for (auto _ : state) {
        vertices = frame([&](ImDrawList& dl) { draw_layers(dl, view, map_rect, layers); });
    }
    state.counters["vertices"] = vertices;
    state.counters["zoom"] = view.zoom;
}

void BM_Layers(benchmark::State& state, View which) {
    paint_layers(state, bench().chart, which);
}

void BM_LongLine(benchmark::State& state, View which) {
    paint_layers(state, long_chart(), which);
}

// Each frame in a context of its own, made and dropped untimed.
void BM_FirstFrame(benchmark::State& state, View which) {
    const Chart& chart = bench().chart;
    const MapView view = view_of(chart, which);
    const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(chart.prepared)};
    MapLayers layers;
    layers.drawings = visible;
    ImGuiContext* const shared = ImGui::GetCurrentContext();
    int vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ImGuiContext* fresh = create_headless_imgui();
        state.ResumeTiming();
        vertices = frame([&](ImDrawList& dl) { draw_layers(dl, view, map_rect, layers); });
        state.PauseTiming();
        ImGui::DestroyContext(fresh);
        ImGui::SetCurrentContext(shared);
        state.ResumeTiming();
    }
    state.counters["vertices"] = vertices;
}

// What the worker does for a picture of the view: the same lines, painted.
void picture_lines(benchmark::State& state, const Chart& chart, View which) {
    const MapView view = view_of(chart, which);
    const MapProjection projection = map_projection(view, map_rect);
    const PreparedDrawing* const drawings[] = {&chart.prepared};
    for (auto _ : state) {
        benchmark::DoNotOptimize(paint_chart_lines(drawings, projection, 1.0f, map_rect));
    }
}

void BM_Picture(benchmark::State& state, View which) {
    picture_lines(state, bench().chart, which);
}

void BM_LongLinePicture(benchmark::State& state, View which) {
    picture_lines(state, long_chart(), which);
}

void BM_EverySegment(benchmark::State& state, View which) {
    const MapView view = view_of(bench().chart, which);
    int vertices = 0;
    for (auto _ : state) {
        vertices = frame([&](ImDrawList& dl) { paint_every_segment(dl, view); });
    }
    state.counters["vertices"] = vertices;
}

// `count` labels spread evenly over the part of the chart a fitted view shows.
DxfDrawing labels_chart(int count) {
    std::mt19937 random(20270103);
    std::uniform_real_distribution<double> offset(-0.02, 0.02);
    DxfDrawing chart;
    chart.name = "labels";
    for (int i = 0; i < count; ++i) {
        chart.texts.push_back(
            {"Буй " + std::to_string(i),
             {chart_centre.lat + offset(random) * 0.5, chart_centre.lon + offset(random)},
             {20, 20, 20, 255},
             12.0f});
    }
    return chart;
}

void BM_Texts(benchmark::State& state) {
    bench();  // the ImGui context
    const DxfDrawing chart = labels_chart(static_cast<int>(state.range(0)));
    const PreparedDrawing prepared = prepare_drawing(chart);
    MapView view;
    view.map_center = chart_centre;
    view.zoom = 20000.0f;  // about 0.055 degrees of longitude across the map
    const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(prepared)};
    MapLayers layers;
    layers.drawings = visible;
    int vertices = 0;
    for (auto _ : state) {
        vertices = frame([&](ImDrawList& dl) { draw_layers(dl, view, map_rect, layers); });
    }
    state.counters["vertices"] = vertices;
}

void BM_PrepareDrawing(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(prepare_drawing(bench().chart.drawing));
}

constexpr int repetitions = 5;

BENCHMARK_CAPTURE(BM_Layers, fit, View::Fit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Layers, zoom20, View::Zoom20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Layers, whole, View::Whole)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Picture, fit, View::Fit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Picture, zoom20, View::Zoom20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Picture, whole, View::Whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLinePicture, fit, View::Fit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLinePicture, whole, View::Whole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, fit, View::Fit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(repetitions);
BENCHMARK_CAPTURE(BM_FirstFrame, whole, View::Whole)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(repetitions);
BENCHMARK_CAPTURE(BM_LongLine, fit, View::Fit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_LongLine, zoom20, View::Zoom20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_LongLine, whole, View::Whole)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_EverySegment, fit, View::Fit)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_EverySegment, zoom20, View::Zoom20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_EverySegment, whole, View::Whole)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(repetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_Texts)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareDrawing)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

}  // namespace
