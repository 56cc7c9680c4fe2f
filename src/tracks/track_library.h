#pragma once
// The track library: the recorded tracks in the tracks folder (one track file
// per track plus index.json), the one recording in progress, and the visible
// tracks prepared for the map. User-interface thread only.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgba_color.h"
#include "geo/geo_point.h"
#include "platform/local_time.h"
#include "storage/file_io.h"
#include "storage/unreadable_file.h"
#include "tracks/track_index.h"
#include "tracks/track_point.h"
#include "tracks/track_summary.h"

namespace korvalin {

inline constexpr float track_stroke_width = 3.0f;
// A drawn track never has more positions than this, whatever its file holds.
inline constexpr std::size_t max_drawn_track_positions = 25000;
inline constexpr const char* recording_busy_error = "запись уже идёт";
inline constexpr const char* read_only_library_error =
    "библиотека треков открыта только для чтения";
inline constexpr const char* track_file_outside_error = "файл трека указан вне папки треков";
// A line of a track file is about 150 bytes, one of a daily CSV about 80. A
// longer one is not a point, and holding it whole would let a file without
// line breaks take all memory.
inline constexpr std::size_t max_stored_line_bytes = 4096;

// One visible track, prepared for drawing.
struct TrackPolyline {
    std::string name;
    std::vector<GeoPoint> positions;  // at least 2
    RgbaColor color;
    float stroke_width = track_stroke_width;  // screen points
};

class TrackLibrary {
  public:
    // Creates the folder (with parents) and loads its index. A missing index is
    // an empty one (next_id 0); an index that exists but cannot be read or is
    // not valid is moved aside as index.unreadable-{local date-time}.json (or,
    // when it cannot be moved, never written over) and the index is empty.
    // Track files the index does not name, numbered from its next_id on, are
    // added to it ("Трек N", visible) and the index saved; an index save cut
    // short earlier leaves no temporary file.
    // Errors: the folder cannot be made.
    static std::expected<TrackLibrary, std::string> open(const std::filesystem::path& folder,
                                                         UtcTime now);

    // The library as it is, changing nothing in the folder, for a tool that may
    // run beside the program: no folder is made, nothing is set aside, saved or
    // removed. Track files the index does not name are listed in memory only.
    // Errors: no folder, an index that cannot be read or is not valid.
    static std::expected<TrackLibrary, std::string> open_read_only(
        const std::filesystem::path& folder);

    const std::filesystem::path& folder() const { return folder_; }
    // The index found unusable by open, if it was.
    const std::optional<UnreadableFile>& unreadable_index() const { return unreadable_index_; }

    // The index is edited in place by the track list; call clear_polyline_cache
    // after such an edit so the map shows it.
    TracksIndex& index() { return index_; }
    const TracksIndex& index() const { return index_; }

    // The entry's file, when its name is a plain file name (no folder, no "..",
    // no drive): a hand-edited index must not make the program read, export or
    // delete a file outside the tracks folder.
    std::optional<std::filesystem::path> track_file_path(const TrackFileEntry& entry) const;

    // Entries whose file is not a plain name or names something other than a
    // regular file (a link, a folder, a FIFO, a device): kept in the index, but
    // never drawn or exported.
    std::vector<const TrackFileEntry*> refused_entries() const;

    // Writes index.json atomically; skipped when the file already holds these
    // bytes, and for a library that was never opened.
    std::expected<void, std::string> save_index();

    // The new track's number. Fails with recording_busy_error while recording.
    std::expected<std::uint64_t, std::string> start_recording();
    // One line, handed to the system at once and to the device within about a
    // second (device_flusher); nothing while not recording. After a failed
    // write the next line begins with a line break, so the cut line is one
    // unreadable line and no further point is lost to it. The recording's
    // cached polyline grows by the point, thinned as a read of the file would
    // thin it; the file is read again only when its size is not what this
    // library wrote, or after a failed write.
    std::expected<void, std::string> append_point(const TrackPoint& point);
    void stop_recording();
    std::optional<std::uint64_t> recording_id() const { return recording_id_; }

    // A file already gone is not an error; the result is that of the index save.
    std::expected<void, std::string> delete_track(std::uint64_t id);

    // The visible tracks with at least two positions, thinned to at most
    // max_drawn_track_positions, in index order; a file named by several
    // entries only for the first visible one. Files are read only for tracks
    // not cached; the reference stays valid until the next non-const call.
    const std::vector<TrackPolyline>& visible_polylines();
    void clear_polyline_cache();

    // The entry's summary, read from its file at the first call and kept; the
    // recording's follows the points appended to it, so its file is read once.
    // Errors: the file's name is refused (track_file_path) or it cannot be read.
    const std::expected<TrackSummary, std::string>& summary(const TrackFileEntry& entry);

  private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };

    // The recording track's full positions, read once with its file and
    // extended by every point appended, so a change of the thinning step
    // re-thins from memory.
    struct RecordingPositions {
        std::filesystem::path file;
        std::vector<GeoPoint> all;
        std::uintmax_t file_bytes = 0;  // the file's size with these positions
    };

    void drop_cached(std::uint64_t id);
    // After `written_bytes` holding `point_line` went to the recording's file.
    void extend_recording_polyline(std::string_view point_line, std::size_t written_bytes);
    // `first`, or the next number after it that no entry has and whose file is
    // not in the folder (a lost or hand-edited index): a new track never
    // appends to an old one.
    std::uint64_t first_free_number(std::uint64_t first) const;
    // Flushes and closes the track file; the flush result.
    std::expected<void, std::string> close_recording();

    std::filesystem::path folder_;
    bool read_only_ = false;
    TracksIndex index_;
    std::optional<UnreadableFile> unreadable_index_;
    StoredFiles stored_index_;  // to skip writing bytes the index file already holds
    std::optional<std::uint64_t> recording_id_;
    std::string recording_file_text_;  // the recording's path as UTF-8, naming its flushes
    std::unique_ptr<std::FILE, FileCloser> writer_;  // unbuffered: each line is one write
    // A write cut short (a full disk) left part of a line: the next one starts
    // on a line of its own instead of joining it.
    bool line_cut_ = false;
    std::map<std::uint64_t, std::vector<GeoPoint>> polyline_cache_;  // thinned; may be empty
    std::optional<RecordingPositions> recording_positions_;          // while its polyline is cached
    std::vector<TrackPolyline> prepared_;
    std::map<std::uint64_t, std::expected<TrackSummary, std::string>> summaries_;
    bool prepared_valid_ = false;
};

// Calls on_line for every line of a track file or a daily CSV without its LF (a
// last line without one too), read through one 8 KB buffer; a line longer than
// max_stored_line_bytes is skipped. A missing file has no lines. A link, or
// anything but a regular file, is refused without being read; that and other
// open and read errors are returned, after the lines read before them.
std::expected<void, std::string> for_each_track_file_line(
    const std::filesystem::path& file, const std::function<void(std::string_view)>& on_line);

// Every point of one track file, in file order; blank and unreadable lines are
// skipped. A missing file is an empty track; other open and read errors are returned.
std::expected<std::vector<TrackPoint>, std::string> read_points(const std::filesystem::path& file);

// Every k-th position from the first, k = ceil(n / max_drawn_track_positions),
// when there are more than max_drawn_track_positions.
std::vector<GeoPoint> thin_positions(std::vector<GeoPoint> positions);

}  // namespace korvalin
