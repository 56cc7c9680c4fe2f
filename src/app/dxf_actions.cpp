/*
 * Loads DXF charts beside the frame loop, one at a time. Adding files or restoring the settings
 * opens a batch and queues a row per chart; start_next_load gives the front row's ChartLoad to a
 * worker thread, and take_loaded_charts, called repeatedly on the app's thread, turns a finished
 * result into a layer and starts the next. Worker and app share nothing but that ChartLoad, whose
 * phase says when the result may be read. A batch counts its open rows and reports in one message
 * when the last is closed.
 */
#include "app/dxf_actions.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/nav_app.h"
#include "dxf/dxf_reader.h"
#include "map/map_view.h"
#include "platform/thread_priority.h"
#include "storage/data_root.h"
#include "storage/path_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr const char* add_error_format = "не удалось прочитать DXF: {}";
constexpr const char* restore_error_format = "Не удалось восстановить DXF: {}";
constexpr const char* out_of_memory_error = "не хватает памяти";

// Queued rows count as loaded, so a file listed twice in one choice is queued once: the first puts
// its row in `pending`, where the second finds it.
bool is_loaded(const NavApp& app, const std::string& path) {
    return std::ranges::any_of(app.dxf_layers,
                               [&](const DxfLayer& layer) { return layer.path == path; }) ||
           std::ranges::any_of(app.dxf_loader.pending,
                               [&](const PendingLayer& layer) { return layer.path == path; });
}

std::string error_line(BatchKind kind, const std::string& error) {
    return fmt::format(
        fmt::runtime(kind == BatchKind::Add ? add_error_format : restore_error_format), error);
}

// On the worker's thread: touches nothing but `load`.
void read_chart(ChartLoad& load) {
    // Relaxed order is enough for this phase and the percentage, which feed only the progress
    // text.
    load.phase.store(ChartLoadPhase::Reading, std::memory_order_relaxed);
    try {
        const auto progress = [&load](std::uintmax_t read, std::uintmax_t size) {
            // 512 of 2048 bytes gives 25. An unknown size of 0 stays at 0, and the cap keeps the
            // value within a uint8_t if more is read than the size promised.
            const std::uintmax_t percent =
                size > 0 ? std::min<std::uintmax_t>(read * 100 / size, 100) : 0;
            load.percent_read.store(static_cast<std::uint8_t>(percent), std::memory_order_relaxed);
        };
        auto read = read_dxf_detailed(load.file, load.reference, progress);
        if (read) {
            load.phase.store(ChartLoadPhase::Preparing, std::memory_order_relaxed);
            // The drawing is prepared on this thread too, so take_chart has only to move the
            // result into a layer.
            LoadedChart chart{
                read->drawing.name, read->drawing.polylines.size(), read->left_out,
                std::make_shared<const PreparedDrawing>(prepare_drawing(read->drawing))};
            load.result = std::move(chart);
        } else {
            load.result = std::unexpected(std::move(read.error()));
        }
    } catch (const std::bad_alloc&) {
        // An exception that leaves a thread's function ends the program, so running out of memory
        // is turned into an ordinary read error.
        load.result = std::unexpected(std::string(out_of_memory_error));
    }
    // Must come last: the release pairs with the acquire in take_loaded_charts, so whoever sees
    // Done also sees the whole result.
    load.phase.store(ChartLoadPhase::Done, std::memory_order_release);
}

void start_next_load(ChartLoader& loader) {
    // `running` stays set until take_loaded_charts clears it, even if its row has been removed, so
    // a second worker never starts beside the first.
    if (loader.running || loader.pending.empty()) return;
    loader.running = loader.pending.front().load;
    try {
        // Detached: closing the program never waits for a read under way.
        std::thread([load = loader.running] {
            (void)lower_this_thread_priority();  // the frame goes first
            read_chart(*load);
        }).detach();
    } catch (const std::system_error&) {  // no thread to be had: read here
        // The frame waits for this read. The phase is then Done, and the next take_loaded_charts
        // takes the result as it would a worker's.
        read_chart(*loader.running);
    }
}

// The reference holds only until `batches` next grows or loses an element; rows therefore remember
// the batch by id.
ChartBatch& open_batch(NavApp& app, BatchKind kind) {
    ChartLoader& loader = app.dxf_loader;
    ChartBatch& batch = loader.batches.emplace_back();
    batch.id = loader.next_batch++;
    batch.kind = kind;
    return batch;
}

void queue_chart(NavApp& app, ChartBatch& batch, const fs::path& resolved, std::string path,
                 bool visible) {
    auto load = std::make_shared<ChartLoad>();
    load->file = resolved;
    // The centre is copied at queue time, so the worker needn't read the view while the operator
    // moves it.
    load->reference = app.map_view.map_center;
    app.dxf_loader.pending.push_back(
        {std::move(path), path_to_utf8(resolved.filename()), visible, batch.id, std::move(load)});
    // Keeps `waiting` equal to the batch's rows in `pending`; close_row takes one off for each.
    ++batch.waiting;
}

void report_batch(NavApp& app, const ChartBatch& batch, const FrameTime& now) {
    // Looked up by path because layers may have been removed since the chart was taken. If it is
    // gone or has no bounds, the view stays where it is.
    if (batch.fit_to) {
        const auto fitted = std::ranges::find(app.dxf_layers, *batch.fit_to, &DxfLayer::path);
        if (fitted != app.dxf_layers.end() && fitted->prepared->bounds) {
            fit_view_to_bounds(app.map_view, *fitted->prepared->bounds);
        }
    }
    if (batch.kind == BatchKind::Restore) {
        // A chart that no longer restores matters more than entities left out.
        if (batch.error) {
            app.status_message = *batch.error;
        } else if (!batch.left_out_notes.empty()) {
            app.status_message = batch.left_out_notes.substr(1);  // without its leading space
        }
        return;
    }
    if (batch.added == 0) {
        // A read error says more than this; keep it on the line. Rows the
        // operator removed were his choice: nothing to say.
        if (batch.error) {
            app.status_message = *batch.error;
        } else if (batch.removed == 0) {
            app.status_message = "Новые DXF не выбраны или уже загружены.";
        }
        return;
    }
    app.status_message = fmt::format("Загружено DXF-файлов: {}. Видимость включается галочками.{}",
                                     batch.added, batch.left_out_notes);
    save_all(app, now);
}

// A row of batch `batch_id` is done with: read, failed or removed. Its
// batch reports once no row is left.
void close_row(NavApp& app, std::uint64_t batch_id, const FrameTime& now) {
    // The batch must exist: it is erased only when its last row closes, so a row still open can
    // always find it.
    std::vector<ChartBatch>& batches = app.dxf_loader.batches;
    const auto batch = std::ranges::find(batches, batch_id, &ChartBatch::id);
    // A batch for which nothing was queued arrives with 0, which must not be counted down further.
    if (batch->waiting > 0) --batch->waiting;
    if (batch->waiting > 0) return;
    // Moved out before the erase, which would otherwise destroy what report_batch needs.
    const ChartBatch done = std::move(*batch);
    batches.erase(batch);
    report_batch(app, done, now);
}

void take_chart(NavApp& app, PendingLayer layer, std::expected<LoadedChart, std::string> result,
                const FrameTime& now) {
    // Valid down to close_row, which may erase the batch and so comes last.
    ChartBatch& batch = *std::ranges::find(app.dxf_loader.batches, layer.batch, &ChartBatch::id);
    if (!result) {
        batch.error = error_line(batch.kind, result.error());
    } else {
        if (result->left_out > 0) {
            batch.left_out_notes +=
                fmt::format(" В «{}» пропущено объектов вне системы координат: {}.", layer.name,
                            result->left_out);
        }
        // A restored chart that is hidden doesn't move the view. Of those that qualify, the first
        // one taken sets fit_to, copied here before the path is moved into the layer.
        const bool fits = batch.kind == BatchKind::Add || layer.visible;
        if (fits && !batch.fit_to) batch.fit_to = layer.path;
        ++batch.added;
        app.dxf_layers.push_back({std::move(layer.path), std::move(result->name),
                                  result->line_count, std::move(result->prepared), layer.visible});
    }
    close_row(app, layer.batch, now);
}

}  // namespace

// Prepares the drawing on the calling thread and adds it directly, with no batch, message or save.
void append_layer(NavApp& app, std::string path, const DxfDrawing& drawing, bool visible) {
    app.dxf_layers.push_back({std::move(path), drawing.name, drawing.polylines.size(),
                              std::make_shared<const PreparedDrawing>(prepare_drawing(drawing)),
                              visible});
}

void add_dxf_files(NavApp& app, const std::vector<fs::path>& chosen, const FrameTime& now) {
    if (chosen.empty()) return;
    ChartBatch& batch = open_batch(app, BatchKind::Add);
    for (const fs::path& file : chosen) {
        const fs::path resolved = resolve_data_file(file);
        // format_app_settings fails on a string that isn't valid UTF-8, so such a path is refused
        // here instead of spoiling later saves.
        auto path = path_to_utf8_checked(resolved);
        if (!path) {
            batch.error = error_line(batch.kind, path.error());
            continue;
        }
        if (!is_loaded(app, *path)) queue_chart(app, batch, resolved, std::move(*path), true);
    }
    // Nothing queued: it reports at once.
    if (batch.waiting == 0) close_row(app, batch.id, now);
    start_next_load(app.dxf_loader);
}

void restore_dxf_layers(NavApp& app, const AppSettings& settings, const FrameTime& now) {
    std::vector<DxfLayerSettings> entries = settings.dxf_layers;
    // The single dxf_path is used only when the list is empty, and its chart is taken as visible.
    if (entries.empty() && settings.dxf_path) entries.push_back({*settings.dxf_path, true});

    ChartBatch& batch = open_batch(app, BatchKind::Restore);
    for (const DxfLayerSettings& entry : entries) {
        // The stored path is UTF-8, but the folder it is resolved against need not be.
        const fs::path resolved = resolve_data_file(utf8_to_path(entry.path));
        auto path = path_to_utf8_checked(resolved);
        if (!path) {
            batch.error = error_line(batch.kind, path.error());
            continue;
        }
        queue_chart(app, batch, resolved, std::move(*path), entry.visible);
    }
    // With no stored charts the batch closes here without a message, having neither an error nor
    // notes.
    if (batch.waiting == 0) close_row(app, batch.id, now);
    start_next_load(app.dxf_loader);
}

void take_loaded_charts(NavApp& app, const FrameTime& now) {
    ChartLoader& loader = app.dxf_loader;
    if (loader.running &&
        loader.running->phase.load(std::memory_order_acquire) == ChartLoadPhase::Done) {
        // Moving it out leaves `running` null, which lets start_next_load below go on to the next
        // row.
        const std::shared_ptr<ChartLoad> load = std::move(loader.running);
        const auto row = std::ranges::find(loader.pending, load, &PendingLayer::load);
        // A row removed while it was read leaves its result to be dropped.
        if (row != loader.pending.end()) {
            // The row leaves `pending` before its layer is added: stored_layers lists both, so a
            // save made in between would name the chart twice. It would also be read again as the
            // front row.
            PendingLayer layer = std::move(*row);
            loader.pending.erase(row);
            take_chart(app, std::move(layer), std::move(load->result), now);
        }
    }
    start_next_load(loader);
}

bool dxf_loading(const NavApp& app) {
    // A removed row's read still counts until its result has been dropped.
    return !app.dxf_loader.pending.empty() || app.dxf_loader.running;
}

std::string load_progress_text(const PendingLayer& layer) {
    switch (layer.load->phase.load(std::memory_order_relaxed)) {
        case ChartLoadPhase::Waiting:
            return "Загрузка: в очереди";
        case ChartLoadPhase::Reading:
            return fmt::format("Загрузка: чтение {} %",
                               layer.load->percent_read.load(std::memory_order_relaxed));
        case ChartLoadPhase::Preparing:
            return "Загрузка: подготовка…";
        case ChartLoadPhase::Done:
            return "Загрузка: готово";
    }
    return {};
}

// `index` must name an existing row. A read under way isn't stopped: the worker holds its own
// pointer to the load, and the next chart waits until it ends.
void remove_pending_layer(NavApp& app, std::size_t index, const FrameTime& now) {
    std::vector<PendingLayer>& pending = app.dxf_loader.pending;
    const std::uint64_t batch = pending[index].batch;
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    // Counted before close_row, which may report the batch at once and stays silent about an empty
    // one only if rows were removed.
    ++std::ranges::find(app.dxf_loader.batches, batch, &ChartBatch::id)->removed;
    close_row(app, batch, now);
    save_all(app, now);
}

// Rows still queued are listed after the loaded layers, so a save during loading keeps them: with
// a loaded and b, c queued it gives a, b, c, and dxf_path is a.
StoredLayers stored_layers(const NavApp& app) {
    StoredLayers stored;
    for (const DxfLayer& layer : app.dxf_layers) {
        stored.dxf_layers.push_back({layer.path, layer.visible});
    }
    for (const PendingLayer& layer : app.dxf_loader.pending) {
        stored.dxf_layers.push_back({layer.path, layer.visible});
    }
    if (!stored.dxf_layers.empty()) stored.dxf_path = stored.dxf_layers.front().path;
    return stored;
}

// `index` must be in range. Nothing is saved here; remove_dxf_layer does that as well.
void remove_layer(NavApp& app, std::size_t index) {
    app.dxf_layers.erase(app.dxf_layers.begin() + static_cast<std::ptrdiff_t>(index));
}

void remove_dxf_layer(NavApp& app, std::size_t index, const FrameTime& now) {
    remove_layer(app, index);
    save_all(app, now);
}

// Only saves: the layer's `visible` must already hold the new state, as stored_layers reads it
// from there.
void dxf_visibility_changed(NavApp& app, const FrameTime& now) {
    save_all(app, now);
}

}  // namespace korvalin
