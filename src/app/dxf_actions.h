#pragma once
// What the operator and start-up do with the list of loaded DXF drawings:
// adding files, restoring them at start (both read beside the frame, one file
// at a time, and taken by the frame when done), removing them, showing or
// hiding them, and the form the settings file keeps of them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "base/frame_time.h"
#include "dxf/dxf_drawing.h"
#include "dxf/dxf_reader.h"
#include "geo/geo_point.h"
#include "map/dxf_layer.h"
#include "map/prepared_drawing.h"

namespace korvalin {

struct NavApp;

// How far one chart's load has come; only its worker moves it on.
enum class ChartLoadPhase : std::uint8_t { Waiting, Reading, Preparing, Done };

// What a worker hands back: the drawing as the map keeps it, the reader's
// record already dropped.
struct LoadedChart {
    std::string name;            // the drawing's
    std::size_t line_count = 0;  // polylines read
    std::size_t left_out = 0;    // as DxfReadResult::left_out
    SharedDrawing prepared;
};

// One file's load, shared with its worker. The worker only reads `file` and
// `reference`, writes `result` and then sets `phase` to Done; the frame reads
// `result` only once it has seen Done. A worker outlives a closed program's
// record: it holds the load itself, and its result is dropped with it.
struct ChartLoad {
    std::filesystem::path file;  // as resolve_data_file found it
    GeoPoint reference;          // the map centre when the load was asked for
    std::atomic<ChartLoadPhase> phase = ChartLoadPhase::Waiting;
    std::atomic<std::uint8_t> percent_read = 0;  // of the file's bytes, while Reading
    std::expected<LoadedChart, std::string> result = std::unexpected(std::string());
};

// A row of the layer list whose chart is still being read.
struct PendingLayer {
    std::string path;  // UTF-8; the identity of the layer it becomes
    std::string name;  // the file's name, until the drawing is read
    bool visible = true;
    std::uint64_t batch = 0;  // the ChartBatch::id it was asked for in
    std::shared_ptr<ChartLoad> load;
};

enum class BatchKind { Add, Restore };

// What one add_dxf_files or restore_dxf_layers reports once its last chart is taken.
struct ChartBatch {
    std::uint64_t id = 0;
    BatchKind kind = BatchKind::Add;
    std::size_t waiting = 0;            // its rows not yet taken or removed
    std::size_t added = 0;              // layers it appended
    std::size_t removed = 0;            // rows the operator removed while they loaded
    std::optional<std::string> fit_to;  // path of the layer the view is fitted to
    std::optional<std::string> error;   // the message line of its last failure
    std::string left_out_notes;         // one sentence per added file that lost entities
};

// Charts read beside the frame, one worker at a time, in the order asked.
struct ChartLoader {
    std::vector<PendingLayer> pending;  // queue order; the one running is among them
    std::vector<ChartBatch> batches;
    std::uint64_t next_batch = 0;
    std::shared_ptr<ChartLoad> running;  // the worker's load, until the frame takes it
};

// What save_all writes of the list.
struct StoredLayers {
    std::vector<DxfLayerSettings> dxf_layers;  // list order
    std::optional<std::string> dxf_path;       // the first layer's path; none without layers
};

// Appends a layer at the end of the list and prepares its drawing for the map.
void append_layer(NavApp& app, std::string path, const DxfDrawing& drawing, bool visible);

// The "Добавить DXF" action once the operator has chosen `chosen` (empty =
// cancelled: nothing happens). Queues every new file (not loaded nor queued)
// to be read against the map centre as it is now; once the last is taken, the
// ones read are visible layers, the view is fitted to the first one added,
// status_message reports (naming each file that had entities left out, and
// how many) and, when anything was added, all is saved.
void add_dxf_files(NavApp& app, const std::vector<std::filesystem::path>& chosen,
                   const FrameTime& now);

// Queues the stored list, or else the older single dxf_path as one visible
// entry, to be read again against the map centre as it stands; entries that
// fail are reported and left out. Once the last is taken, the view is fitted
// to the first visible layer restored, and status_message names each file
// that had entities left out unless a failure is reported.
void restore_dxf_layers(NavApp& app, const AppSettings& settings, const FrameTime& now);

// Each frame, before drawing: takes the worker's finished chart into the list
// (what its add or restore reports is set when that one's last is taken) and
// starts the next file's worker.
void take_loaded_charts(NavApp& app, const FrameTime& now);

// True while any chart waits or is being read.
bool dxf_loading(const NavApp& app);

// The progress column of a pending row: "Загрузка: чтение 45 %".
std::string load_progress_text(const PendingLayer& layer);

// Requires: index < app.dxf_loader.pending.size(). Its "Удалить": the row goes
// and is saved at once; a read under way ends unheeded.
void remove_pending_layer(NavApp& app, std::size_t index, const FrameTime& now);

// The loaded layers, then the pending rows.
StoredLayers stored_layers(const NavApp& app);

// Requires: index < app.dxf_layers.size(). The view does not change.
void remove_layer(NavApp& app, std::size_t index);

// The "Удалить" button of a layer row: removes it and saves at once.
void remove_dxf_layer(NavApp& app, std::size_t index, const FrameTime& now);

// A layer's check box changed its visible flag: saved at once.
void dxf_visibility_changed(NavApp& app, const FrameTime& now);

}  // namespace korvalin
