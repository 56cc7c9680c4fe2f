#include "tracks/track_library.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/device_flush.h"
#include "platform/error_text.h"
#include "platform/open_file.h"
#include "storage/path_text.h"
#include "storage/unreadable_file.h"
#include "tracks/track_file_lines.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t track_read_buffer_bytes = 8192;
constexpr std::uint64_t last_track_number = std::numeric_limits<std::uint64_t>::max();

// Positions only, for drawing; none when the file cannot be read.
std::optional<std::vector<GeoPoint>> read_positions(const fs::path& file) {
    std::vector<GeoPoint> positions;
    const auto read = for_each_track_file_line(file, [&](std::string_view line) {
        if (auto point = parse_track_line(line)) positions.push_back(point->position);
    });
    if (!read) return std::nullopt;
    return positions;
}

std::size_t thinning_step(std::size_t count) {
    if (count <= max_drawn_track_positions) return 1;
    return (count + max_drawn_track_positions - 1) / max_drawn_track_positions;
}

// A name from the index that stays inside the tracks folder: a hand-edited
// "../x", "C:x" or absolute path must not lead a read, an export or a delete
// outside it. The text is checked, not the path, so that both systems judge alike.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string recorded_track_name(std::uint64_t number) {
    return fmt::format("Трек {}", number);
}

// Track files in `folder` that no entry names and whose number no entry has,
// from the index's next_id on, in number order. A number below it was given
// out before the index was last saved, so its file is one whose track was
// deleted (its removal failed, say) and must not come back as "Трек N".
std::vector<std::uint64_t> unnamed_track_numbers(const fs::path& folder, const TracksIndex& index) {
    std::vector<std::uint64_t> numbers;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;  // a link is not adopted: it would lead outside
        if (it->symlink_status(type_error).type() != fs::file_type::regular) continue;
        const std::string name = path_to_utf8(it->path().filename());
        const auto number = track_file_number(name);
        if (!number || *number < index.next_id) continue;
        const bool known = std::ranges::any_of(index.entries, [&](const TrackFileEntry& entry) {
            return entry.id == *number || entry.file == name;
        });
        if (!known) numbers.push_back(*number);
    }
    std::ranges::sort(numbers);
    return numbers;
}

// A run killed between creating a track's file and saving the index, or an
// index lost or set aside, leaves track files no entry names: named again, the
// track list shows every recorded track. True when any was added.
bool adopt_unnamed_track_files(const fs::path& folder, TracksIndex& index) {
    const std::vector<std::uint64_t> numbers = unnamed_track_numbers(folder, index);
    for (const std::uint64_t n : numbers) {
        index.entries.push_back(
            {n, recorded_track_name(n), true, default_track_color, track_file_name(n)});
        index.next_id = std::max(index.next_id, n == last_track_number ? n : n + 1);
    }
    return !numbers.empty();
}

}  // namespace

std::expected<InputFile, std::string> open_track_lines_file(const fs::path& file) {
    auto opened = open_regular_file(file, FileUse::Read);
    if (!opened) {
        const OpenFailure& failure = opened.error();
        if (failure.refusal == OpenRefusal::Missing) return InputFile();
        return std::unexpected(open_failure_text(file, failure));
    }
    InputFile in(*opened);
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    return in;
}

std::expected<void, std::string> for_each_track_file_line(
    const fs::path& file, const std::function<void(std::string_view)>& on_line) {
    auto in = open_track_lines_file(file);
    if (!in) return std::unexpected(in.error());
    if (!*in) return {};
    std::array<char, track_read_buffer_bytes> buffer;
    return read_track_lines(in->get(), buffer, on_line, [](std::string_view) {
        return std::expected<bool, std::string>(false);
    });
}

void TrackLibrary::FileCloser::operator()(std::FILE* file) const {
    std::fclose(file);
}

std::expected<TrackLibrary, std::string> TrackLibrary::open(const fs::path& folder, UtcTime now) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(error_text(ec));
    TrackLibrary library;
    library.folder_ = folder;
    library.index_.next_id = 0;
    const fs::path index_file = folder / tracks_index_file_name;
    remove_atomic_temp_leftover(index_file);
    if (fs::is_regular_file(index_file, ec)) {
        auto bytes = read_file(index_file, max_stored_file_bytes);
        std::expected<TracksIndex, std::string> index =
            bytes ? parse_tracks_index(*bytes) : std::unexpected(bytes.error());
        if (index) {
            library.index_ = std::move(*index);
            note_stored_file(library.stored_index_, index_file, std::move(*bytes));
        } else {
            // The library starts empty and takes its track files back below.
            library.unreadable_index_ = set_aside_unreadable_file(index_file, index.error(), now);
            if (!library.unreadable_index_->aside) {
                library.stored_index_.kept_unread.insert(index_file);
            }
        }
    }
    // Saved at once, so the file names them even if this run is cut short too;
    // a failure here is tried again by the next save.
    if (adopt_unnamed_track_files(folder, library.index_)) (void)library.save_index();
    return library;
}

std::expected<TrackLibrary, std::string> TrackLibrary::open_read_only(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return std::unexpected(fmt::format("{}: нет папки треков", path_to_utf8(folder)));
    }
    TrackLibrary library;
    library.folder_ = folder;
    library.read_only_ = true;
    library.index_.next_id = 0;
    const fs::path index_file = folder / tracks_index_file_name;
    if (fs::symlink_status(index_file, ec).type() != fs::file_type::not_found) {
        const auto bytes = read_file(index_file, max_stored_file_bytes);
        if (!bytes) return std::unexpected(path_to_utf8(index_file) + ": " + bytes.error());
        auto index = parse_tracks_index(*bytes);
        if (!index) return std::unexpected(path_to_utf8(index_file) + ": " + index.error());
        library.index_ = std::move(*index);
    }
    (void)adopt_unnamed_track_files(folder, library.index_);
    return library;
}

std::optional<fs::path> TrackLibrary::track_file_path(const TrackFileEntry& entry) const {
    if (!is_plain_file_name(entry.file)) return std::nullopt;
    return folder_ / utf8_to_path(entry.file);
}

std::vector<const TrackFileEntry*> TrackLibrary::refused_entries() const {
    std::vector<const TrackFileEntry*> refused;
    for (const TrackFileEntry& entry : index_.entries) {
        const auto file = track_file_path(entry);
        std::error_code ec;
        const fs::file_type type =
            file ? fs::symlink_status(*file, ec).type() : fs::file_type::unknown;
        if (type != fs::file_type::regular && type != fs::file_type::not_found) {
            refused.push_back(&entry);
        }
    }
    return refused;
}

std::expected<void, std::string> TrackLibrary::save_index() {
    if (read_only_) return std::unexpected(std::string(read_only_library_error));
    if (folder_.empty()) return {};  // never opened: there is no folder to save into
    const auto text = format_tracks_index(index_);
    if (!text) return std::unexpected(text.error());
    auto written =
        write_file_atomic_if_changed(stored_index_, folder_ / tracks_index_file_name, *text);
    if (!written) return std::unexpected(written.error());
    return {};
}

std::uint64_t TrackLibrary::first_free_number(std::uint64_t first) const {
    const auto taken = [&](std::uint64_t n) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(folder_ / track_file_name(n), ec)) ||
               std::ranges::any_of(index_.entries,
                                   [&](const TrackFileEntry& entry) { return entry.id == n; });
    };
    std::uint64_t n = first;
    while (n < last_track_number && taken(n)) ++n;
    return n;
}

std::expected<std::uint64_t, std::string> TrackLibrary::start_recording() {
    if (read_only_) return std::unexpected(std::string(read_only_library_error));
    if (writer_) return std::unexpected(std::string(recording_busy_error));
    const std::uint64_t n = first_free_number(index_.next_id == 0 ? 1 : index_.next_id);
    index_.next_id = n == last_track_number ? n : n + 1;
    const std::string file_name = track_file_name(n);
    const fs::path file_path = folder_ / file_name;
    auto file = open_regular_file(file_path, FileUse::Append);
    if (!file) return std::unexpected(open_failure_text(file_path, file.error()));
    // Unbuffered: a failed write leaves nothing in a buffer to be written
    // later, after the line break that ends what the failure cut off.
    std::setvbuf(*file, nullptr, _IONBF, 0);
    writer_ = std::unique_ptr<std::FILE, FileCloser>(*file);
    line_cut_ = false;
    recording_file_text_ = path_to_utf8(file_path);
    recording_id_ = n;
    index_.entries.push_back({n, recorded_track_name(n), true, default_track_color, file_name});
    drop_cached(n);
    if (auto saved = save_index(); !saved) return std::unexpected(saved.error());
    return n;
}

std::expected<void, std::string> TrackLibrary::append_point(const TrackPoint& point) {
    if (!writer_) return {};
    const std::string point_line = format_track_line(point);
    std::string line = line_cut_ ? "\n" : "";
    line += point_line;
    line += '\n';
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), writer_.get()) != line.size()) {
        const int err = errno;
        std::clearerr(writer_.get());  // the next fix tries again
        line_cut_ = true;
        drop_cached(*recording_id_);  // part of a line is in the file now
        return std::unexpected(errno_text(err));
    }
    line_cut_ = false;
    extend_recording_polyline(point_line, line.size());
    device_flusher().flush_soon(recording_file_text_, writer_.get());
    if (const auto cached = summaries_.find(*recording_id_);
        cached != summaries_.end() && cached->second) {
        add_to_summary(*cached->second, point);
    }
    return {};
}

std::expected<void, std::string> TrackLibrary::close_recording() {
    auto writer = std::move(writer_);
    if (recording_id_) drop_cached(*recording_id_);
    recording_id_.reset();
    if (!writer) return {};
    errno = 0;
    if (std::fflush(writer.get()) != 0) return std::unexpected(errno_text(errno));
    device_flusher().flush_soon(recording_file_text_, writer.get());  // the last points too
    return {};
}

void TrackLibrary::stop_recording() {
    (void)close_recording();  // every point was flushed when it was appended
}

std::expected<void, std::string> TrackLibrary::delete_track(std::uint64_t id) {
    if (read_only_) return std::unexpected(std::string(read_only_library_error));
    if (recording_id_ == id) {
        if (auto closed = close_recording(); !closed) return closed;
    }
    const auto entry = std::ranges::find(index_.entries, id, &TrackFileEntry::id);
    if (entry == index_.entries.end()) return {};
    if (const auto file = track_file_path(*entry)) {
        // A flush still waiting holds the file open, and Windows keeps such a
        // file in its folder until the handle closes.
        device_flusher().flush_now();
        std::error_code ignored;  // a file already gone is what was wanted
        fs::remove(*file, ignored);
    }
    index_.entries.erase(entry);
    drop_cached(id);
    summaries_.erase(id);
    return save_index();
}

const std::expected<TrackSummary, std::string>& TrackLibrary::summary(const TrackFileEntry& entry) {
    if (const auto cached = summaries_.find(entry.id); cached != summaries_.end()) {
        return cached->second;
    }
    const auto file = track_file_path(entry);
    std::expected<TrackSummary, std::string> summary =
        file ? summarise_track_file(*file) : std::unexpected(std::string(track_file_outside_error));
    return summaries_.emplace(entry.id, std::move(summary)).first->second;
}

void TrackLibrary::drop_cached(std::uint64_t id) {
    polyline_cache_.erase(id);
    if (id == recording_id_) recording_positions_.reset();
    prepared_valid_ = false;
}

void TrackLibrary::clear_polyline_cache() {
    polyline_cache_.clear();
    recording_positions_.reset();
    prepared_valid_ = false;
}

void TrackLibrary::extend_recording_polyline(std::string_view point_line,
                                             std::size_t written_bytes) {
    const auto cached = polyline_cache_.find(*recording_id_);
    if (!recording_positions_ || cached == polyline_cache_.end()) {
        drop_cached(*recording_id_);
        return;
    }
    RecordingPositions& recording = *recording_positions_;
    recording.file_bytes += written_bytes;
    // A file of another size was written by someone else too: only a read
    // shows what it holds now.
    std::error_code ec;
    if (fs::file_size(recording.file, ec) != recording.file_bytes || ec) {
        drop_cached(*recording_id_);
        return;
    }
    prepared_valid_ = false;
    // As a read of the file gives it, to the last bit.
    const auto read_back = parse_track_line(point_line);
    if (!read_back) return;
    std::vector<GeoPoint>& all = recording.all;
    all.push_back(read_back->position);
    const std::size_t step = thinning_step(all.size());
    if (step != thinning_step(all.size() - 1)) {
        cached->second = thin_positions(all);  // once per max_drawn_track_positions points
    } else if ((all.size() - 1) % step == 0) {
        cached->second.push_back(read_back->position);
    }
}

const std::vector<TrackPolyline>& TrackLibrary::visible_polylines() {
    if (prepared_valid_) return prepared_;
    prepared_.clear();
    // A hand-edited index may name one file many times: it is one track, read
    // and drawn once, as its first visible entry shows it.
    std::set<std::string_view> drawn_files;
    for (const TrackFileEntry& entry : index_.entries) {
        if (!entry.visible || !drawn_files.insert(entry.file).second) continue;
        auto [cached, missing] = polyline_cache_.try_emplace(entry.id);
        if (missing) {
            const auto file = track_file_path(entry);
            auto positions = file ? read_positions(*file) : std::nullopt;
            if (positions && entry.id == recording_id_) {
                std::error_code ec;
                const std::uintmax_t file_bytes = fs::file_size(*file, ec);
                if (!ec) recording_positions_ = RecordingPositions{*file, *positions, file_bytes};
            }
            cached->second = thin_positions(std::move(positions).value_or(std::vector<GeoPoint>{}));
        }
        if (cached->second.size() >= 2) {
            prepared_.push_back({entry.name, cached->second, entry.color_rgba});
        }
    }
    prepared_valid_ = true;
    return prepared_;
}

std::expected<std::vector<TrackPoint>, std::string> read_points(const fs::path& file) {
    std::vector<TrackPoint> points;
    auto read = for_each_track_file_line(file, [&](std::string_view line) {
        if (auto point = parse_track_line(line)) points.push_back(*point);
    });
    if (!read) return std::unexpected(read.error());
    return points;
}

std::vector<GeoPoint> thin_positions(std::vector<GeoPoint> positions) {
    const std::size_t count = positions.size();
    const std::size_t step = thinning_step(count);
    if (step == 1) return positions;
    std::vector<GeoPoint> kept;
    kept.reserve((count + step - 1) / step);
    for (std::size_t i = 0; i < count; i += step) kept.push_back(positions[i]);
    return kept;
}

}  // namespace korvalin
