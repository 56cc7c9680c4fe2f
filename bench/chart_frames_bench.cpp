// Whole frames of the main window while a huge chart loads and once it is
// drawn, with a 10 Hz receiver recorded all along: no frame may wait for the
// chart, and no fix may be lost to a slow frame.
//
//   build-release/bench/korvalin_chart_frames_bench              # a 10 000 000-vertex polyline
//   build-release/bench/korvalin_chart_frames_bench chart.dxf    # any chart
//   build-release/bench/korvalin_chart_frames_bench --strokes [chart.dxf]
//
// Chart lines come as pictures painted beside the frames, kept in memory as a
// renderer would copy them; with --strokes they are stroked into the draw list
// each frame, as a frame without a renderer does.
//
// Without a file it writes, into a temporary folder, one LWPOLYLINE of
// 10 000 000 vertices (about 300 MB) in zone 38N metres around the map's start
// centre. Frames run update_frame in a headless ImGui context at 1440 × 900
// and no renderer, one after another as fast as they go; the fixes are RMC
// sentences queued at 10 a second of wall time as a reader thread would.

#include <imgui.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/dxf_actions.h"
#include "app/frame_step.h"
#include "app/nav_app.h"
#include "app/track_actions.h"
#include "gnss/serial_link.h"
#include "headless_imgui.h"
#include "map/map_view.h"
#include "storage/data_root.h"
#include "tracks/track_summary.h"
#include "ui/frame.h"
#include "ui/map/chart_picture.h"

namespace {

using namespace korvalin;
using namespace std::chrono;
namespace fs = std::filesystem;

constexpr int long_line_vertices = 10'000'000;
constexpr double start_easting_m = 420000.0;  // near the map's start centre
constexpr double start_northing_m = 6245000.0;
// The map paint bench's long line: a walk whose heading wanders, steps of 1 to 10 m.
constexpr double min_step_m = 1.0;
constexpr double max_step_m = 10.0;
constexpr double max_turn_rad = 0.4;
constexpr auto fix_interval = 100ms;          // a 10 Hz receiver
constexpr auto drawn_frames = 60;             // measured per view once loaded
constexpr double zoomed_in = 200.0;           // times the fitted zoom
constexpr double world_pt_at_zoom_1 = 360.0;  // the world's width in points at zoom 1
constexpr double map_width_pt = 1000.0;       // about what the map shows of 1440 × 900
constexpr double map_height_pt = 750.0;
constexpr GeoPoint vessel_start{56.2965, 43.9361};  // where the map opens
constexpr double knots_in_degrees_per_s = 5.0 * 1852.0 / 3600.0 / 111320.0;

void write_long_line(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    fmt::memory_buffer text;
    const auto flush = [&] {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    fmt::format_to(
        std::back_inserter(text),
        "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\nФарватер\n 62\n5\n 90\n{}\n 70\n0\n",
        long_line_vertices);
    std::mt19937_64 random(20270104);
    std::uniform_real_distribution<double> step(min_step_m, max_step_m);
    std::uniform_real_distribution<double> turn(-max_turn_rad, max_turn_rad);
    double x = start_easting_m;
    double y = start_northing_m;
    double heading = 0.0;
    for (int i = 0; i < long_line_vertices; ++i) {
        fmt::format_to(std::back_inserter(text), " 10\n{:.3f}\n 20\n{:.3f}\n", x, y);
        heading += turn(random);
        const double length = step(random);
        x += std::sin(heading) * length;
        y += std::cos(heading) * length;
        if (text.size() > (1 << 20)) flush();
    }
    fmt::format_to(std::back_inserter(text), "  0\nENDSEC\n  0\nEOF\n");
    flush();
}

// NMEA ddmm.mmmm of a latitude or longitude.
std::string nmea_angle(double degrees, int degree_digits) {
    const double whole = std::floor(degrees);
    return fmt::format("{:0{}.0f}{:07.4f}", whole, degree_digits, (degrees - whole) * 60.0);
}

std::string rmc_at(UtcTime at, GeoPoint p) {
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{floor<milliseconds>(at - day)};
    const std::string body =
        fmt::format("GPRMC,{:02}{:02}{:02}.{:02},A,{},N,{},E,5.0,90.0,{:02}{:02}{:02},,,A",
                    time.hours().count(), time.minutes().count(), time.seconds().count(),
                    time.subseconds().count() / 10, nmea_angle(p.lat, 2), nmea_angle(p.lon, 3),
                    static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                    static_cast<int>(date.year()) % 100);
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return fmt::format("${}*{:02X}", body, sum);
}

FrameTime wall_now() {
    return {time_point_cast<UtcTime::duration>(system_clock::now()),
            time_point_cast<SteadyTime::duration>(steady_clock::now())};
}

struct FrameTimes {
    std::vector<double> ms;

    void print(const char* what) const {
        if (ms.empty()) return;
        std::vector<double> sorted = ms;
        std::ranges::sort(sorted);
        const auto at = [&](double share) {
            return sorted[std::min(sorted.size() - 1,
                                   static_cast<std::size_t>(share * sorted.size()))];
        };
        std::printf("%-34s %7zu %9.2f %9.2f %9.2f %9.2f\n", what, ms.size(), ms.front(), at(0.5),
                    at(0.99), sorted.back());
    }
};

// A receiver that queues a fix every fix_interval of wall time, as the reader would.
struct Receiver {
    std::shared_ptr<SerialChannel> channel = std::make_shared<SerialChannel>();
    UtcTime next_fix;
    GeoPoint position = vessel_start;
    int sent = 0;

    void catch_up(UtcTime now) {
        for (; next_fix <= now; next_fix += fix_interval) {
            position.lon += knots_in_degrees_per_s * duration<double>(fix_interval).count();
            push_serial_event(*channel,
                              {SerialEventKind::Line, rmc_at(next_fix, position), next_fix});
            ++sent;
        }
    }
};

struct Run {
    NavApp& app;
    Receiver& receiver;

    double frame() {
        const FrameTime now = wall_now();
        receiver.catch_up(now.utc);
        const auto start = steady_clock::now();
        ImGui::NewFrame();
        update_frame(app, now, FrameHost{});
        ImGui::Render();
        return duration<double, std::milli>(steady_clock::now() - start).count();
    }
};

std::size_t recorded_points(NavApp& app, std::uint64_t id) {
    for (const TrackFileEntry& entry : app.tracks.index().entries) {
        if (entry.id != id) continue;
        const auto file = app.tracks.track_file_path(entry);
        if (!file) return 0;
        const auto summary = summarise_track_file(*file);
        return summary ? summary->points : 0;
    }
    return 0;
}

// Pictures kept in memory as a renderer would copy them into its texture.
ImTextureID keep_picture(const ChartRaster& raster, ImTextureID) {
    static std::vector<std::uint32_t> texture;
    texture.assign(raster.pixels.begin(), raster.pixels.end());
    return reinterpret_cast<ImTextureID>(texture.data());
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/korvalin-chart-frames-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    setenv(data_root_env_var, (root / "data").c_str(), 1);
    // --strokes: the lines stroked into the draw list each frame, as without a renderer.
    const bool pictures = !(argc > 1 && std::string_view(argv[1]) == "--strokes");
    if (!pictures) {
        --argc;
        ++argv;
    }
    if (pictures) use_chart_textures(keep_picture);
    fs::path chart;
    if (argc > 1) {
        chart = argv[1];
    } else {
        chart = root / "long-line.dxf";
        std::fprintf(stderr, "writing %s ...\n", chart.c_str());
        write_long_line(chart);
    }
    std::printf("chart %s, %.1f MB\n", chart.filename().c_str(), fs::file_size(chart) / 1e6);

    create_headless_imgui();
    (void)ensure_data_dirs();
    FrameTime now = wall_now();
    std::optional<NavApp> created;
    {
        auto made = NavApp::create(now, [] { return std::vector<std::string>{}; });
        if (!made) {
            std::fprintf(stderr, "%s\n", made.error().c_str());
            return 1;
        }
        created.emplace(std::move(*made));
    }
    NavApp& app = *created;
    Receiver receiver;
    receiver.next_fix = now.utc;
    app.serial_events.emplace(receiver.channel);
    Run run{app, receiver};
    for (int i = 0; i < 10; ++i) run.frame();  // a first fix, windows placed, fonts warm
    start_track(app, wall_now());
    const std::optional<std::uint64_t> track = app.tracks.recording_id();
    if (!track) {
        std::fprintf(stderr, "no recording: %s\n", app.status_message.c_str());
        return 1;
    }
    const int sent_before = receiver.sent;

    std::printf("\n%-34s %7s %9s %9s %9s %9s\n", "frames", "count", "first ms", "median", "p99",
                "max");
    FrameTimes loading;
    const auto load_start = steady_clock::now();
    add_dxf_files(app, {chart}, wall_now());
    while (dxf_loading(app)) loading.ms.push_back(run.frame());
    const double load_s = duration<double>(steady_clock::now() - load_start).count();
    loading.print("while the chart loads");

    // The view set once the last picture asked for is shown, so that the time
    // to its picture is its own.
    const auto drawn = [&](const std::string& what, const auto& set_view) {
        while (chart_picture_pending()) run.frame();
        set_view(app.map_view);
        FrameTimes times;
        const auto asked = steady_clock::now();
        std::optional<double> shown_ms;
        for (int i = 0; i < drawn_frames || (pictures && !shown_ms); ++i) {
            times.ms.push_back(run.frame());
            if (!shown_ms && !chart_picture_pending()) {
                shown_ms = duration<double, std::milli>(steady_clock::now() - asked).count();
            }
        }
        const std::string vertices =
            fmt::format(", {} vertices", ImGui::GetDrawData()->TotalVtxCount);
        times.print((what + vertices).c_str());
        if (pictures) std::printf("%34s picture shown after %.1f ms\n", "", *shown_ms);
    };
    const auto moving = [&](const char* what, const auto& step) {
        FrameTimes times;
        for (int i = 0; i < drawn_frames; ++i) {
            step(app.map_view);
            times.ms.push_back(run.frame());
        }
        times.print(what);
    };

    drawn("fitted as the program fits it", [](MapView&) {});
    moving("panned 5 points a frame", [](MapView& v) { pan_view(v, 5.0, 3.0); });
    moving("zoomed 5 % a frame", [](MapView& v) { wheel_zoom(v, 50.0f); });

    // The fit stops at a least zoom; the whole of a wide chart is further out.
    const MapView fitted = app.map_view;
    float whole_zoom = fitted.zoom;
    if (!app.dxf_layers.empty()) {
        const MercatorBox& box = app.dxf_layers.front().prepared->grid.bounds;
        const double span_x = (double{box.max_x} - box.min_x) * world_pt_at_zoom_1;
        const double span_y = (double{box.max_y} - box.min_y) * world_pt_at_zoom_1;
        whole_zoom = static_cast<float>(std::min(map_width_pt / span_x, map_height_pt / span_y));
    }
    drawn(fmt::format("the whole chart (zoom {:.0f})", whole_zoom),
          [&](MapView& v) { v.zoom = whole_zoom; });
    moving("whole, panned 5 points a frame", [](MapView& v) { pan_view(v, 5.0, 3.0); });
    drawn(fmt::format("zoomed in {:.0f} times", zoomed_in), [&](MapView& v) {
        v = fitted;
        v.zoom = static_cast<float>(fitted.zoom * zoomed_in);
    });

    stop_track(app, wall_now());
    const int sent = receiver.sent - sent_before;
    std::printf("\nload %.1f s; %s\n", load_s, app.status_message.c_str());
    std::printf("fixes sent while recording %d, points recorded %zu\n", sent,
                recorded_points(app, *track));
    created.reset();
    fs::remove_all(root);
    return 0;
}
