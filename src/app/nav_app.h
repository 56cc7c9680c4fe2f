#pragma once
// NavApp: the application record. It owns all state of the user-interface
// thread; panels read and change it, core operations below keep it consistent.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_settings.h"
#include "app/dialog_actions.h"
#include "app/dxf_actions.h"
#include "app/incident_actions.h"
#include "base/frame_time.h"
#include "gnss/data_log.h"
#include "gnss/dead_reckoning.h"
#include "gnss/health.h"
#include "gnss/incidents.h"
#include "gnss/nmea.h"
#include "gnss/serial_link.h"
#include "map/dxf_layer.h"
#include "map/map_tools.h"
#include "map/map_view.h"
#include "map/region_overlay.h"
#include "map/vessel_model.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "storage/file_io.h"
#include "tracks/history.h"
#include "tracks/track_library.h"
#include "zones/zone_store.h"

namespace korvalin {

inline constexpr const char* app_name = "Korvalin";
inline constexpr const char* start_message = "Готово. Данные сохраняются в выбранную папку.";
inline constexpr const char* saving_resumed_message = "Данные снова сохраняются.";
inline constexpr std::uint32_t start_baud_rate = 4800;
inline constexpr const char* fallback_port = "COM1";
inline constexpr auto autosave_period = std::chrono::seconds(2);

// A list as this run last saved it, so that an unchanged list costs the
// autosave a comparison rather than a formatting of the whole file.
template <typename Record>
struct SavedList {
    std::vector<Record> records;
    bool too_large = false;  // these records format beyond what the reader takes
};

// A write failing again and again (a full disk) is said once, and its text
// leaves the message line once writing works again.
struct WriteTrouble {
    std::optional<std::string> shown;  // the failure's message while the failures last
};

struct NavApp {
    GpsState gps;
    GpsHealth health =
        gps_health(GpsState{}, UtcTime{});  // this frame's, judged once by frame_step

    // Receiver link
    std::optional<SerialReceiver> serial_events;  // the current connection
    std::vector<std::string> serial_ports;        // as last enumerated, for the drop-down
    std::function<std::vector<std::string>()> list_ports =
        list_serial_ports;  // tests give their own
    std::string selected_port = fallback_port;  // a serial port or a network source
    std::string network_source_input;           // as typed in the receiver panel
    std::uint32_t baud_rate = start_baud_rate;
    bool auto_connect_enabled = true;
    std::vector<std::string> error_list;  // receiver errors since the last connect
    SerialPortWatch port_watch;           // whether the connected port is lost (receiver_actions)

    DataLog data_log;
    bool show_data_log = false;

    // Message line
    std::string status_message = start_message;
    WriteTrouble save_trouble;       // of save_all
    WriteTrouble recording_trouble;  // of the track and daily CSV lines

    // Incidents: receiver trouble kept until the operator has seen it (incident_actions)
    IncidentWatch incident_watch;
    // Dead reckoning while the receiver cannot be trusted (reckoning_actions)
    ReckoningWatch reckoning_watch;
    std::optional<Reckoning> reckoning;  // the estimate this frame shows, if any
    WriteTrouble journal_trouble;  // of the incident journal's lines
    bool show_incident_journal = false;            // the window "Журнал помех"
    JournalView journal_view;                      // the day it lists
    std::optional<IncidentMarker> incident_marker;  // its "Показать на карте"

    // Tracks
    TrackLibrary tracks;
    std::optional<UtcTime> last_recorded_time;       // position time of the last fix recorded
    std::optional<GeoPoint> last_recorded_position;  // of the last track point appended
    bool show_track_list = false;
    std::optional<std::uint64_t> track_deletion_asked;  // its "Удалить" waits for "Да" or "Нет"

    // Location history
    std::string history_date_text;  // as typed; starts as today's local date
    std::string history_time_text;  // as typed; starts as the local time at start
    std::optional<HistoryHit> history_hit;
    bool show_history = false;

    // Daily CSV
    std::filesystem::path auto_track_dir;
    bool auto_track_enabled = true;

    RegionOverlay region_overlay;  // built once at start
    MapView map_view;
    std::vector<DxfLayer> dxf_layers;  // load order; the map draws the visible ones in it
    ChartLoader dxf_loader;            // charts still being read (dxf_actions)

    VesselModel vessel_model = default_vessel_model();
    bool show_vessel_editor = false;

    std::optional<PendingDialog> pending_dialog;  // the one file dialog open, if any

    // Preferences
    bool autostart_enabled = false;
    UiTheme ui_theme = UiTheme::Light;
    bool show_settings = false;
    // What autostart registers; tests give a moved executable.
    std::function<std::expected<std::filesystem::path, std::string>()> find_executable =
        executable_path;

    std::vector<Waypoint> waypoints;
    std::vector<Zone> zones;
    std::uint64_t next_id = 1;  // next waypoint or zone id

    // Map tools
    MapTool tool = MapTool::Select;
    Selection selection;
    Ruler ruler;
    std::optional<Zone> unfinished_zone;  // its first corner is set
    NamingKind naming = NamingKind::None;
    std::string name_input;
    bool menu_open = false;
    ScreenPoint menu_at;  // points

    // Members of an older settings file not yet moved out to their own files;
    // written back as they are until the move succeeds.
    Json unmoved_legacy_settings = Json::object();

    SteadyTime last_save;
    SavedList<Waypoint> saved_waypoints;
    SavedList<Zone> saved_zones;
    StoredFiles stored_files;  // what the files held when last written or read, to skip same saves

    // Builds the record with its start values, opens the track library, applies
    // the settings file and, when enabled, connects to the receiver. Fails only
    // when the tracks folder cannot be made or its index cannot be read.
    // Requires: the data folders exist (ensure_data_dirs).
    // `list_ports` enumerates the serial ports (list_serial_ports; tests pass their own).
    static std::expected<NavApp, std::string> create(
        const FrameTime& now, const std::function<std::vector<std::string>()>& list_ports);

    // The main window is closing: save everything once more.
    void on_close(const FrameTime& now);
};

// Reads the settings file once at start; problems are ignored or reported in
// status_message, never returned.
void load_state(NavApp& app, const FrameTime& now);

// Writes every stored file in order (waypoints, zones, tracks index, settings); the first
// failure sets status_message and nothing after it is written. A list too large
// for its reader is not written and is reported, but the save goes on. Always
// sets last_save.
void save_all(NavApp& app, const FrameTime& now);

// A finding of the start (a file set aside, a failed backup) for the message
// line: the first replaces the start message, later ones follow it, so none
// is hidden by another.
void add_start_notice(NavApp& app, std::string_view text);

// The first failure of a burst goes to the message line; later ones do not
// replace what the operator has seen since.
void note_write_failure(NavApp& app, WriteTrouble& trouble, std::string text);
// A write that worked ends the burst: its message, if still shown, gives way
// to `recovered`.
void note_write_success(NavApp& app, WriteTrouble& trouble, std::string_view recovered);

// True when the autosave should run this frame.
bool autosave_due(const NavApp& app, const FrameTime& now);

// The AppSettings that save_all writes.
AppSettings settings_of(const NavApp& app);
void apply_settings(NavApp& app, const AppSettings& settings);

}  // namespace korvalin
