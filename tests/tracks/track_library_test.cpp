/*
 * Runs a TrackLibrary against real files in a temporary folder and checks three things after each
 * step: what the library returns, the index it holds in memory, and the bytes left on disk. A
 * typical test prepares files behind the library's back, opens the folder, records or edits, then
 * reads the files again. The recording tests compare the polyline grown in memory with what a
 * second, read-only library gets from the same folder, so the file is the reference for what must
 * be drawn. Other tests call the line reader and the thinning function directly, with sizes on
 * both sides of their limits. Order matters throughout: files must be in place before the open,
 * and positions must be drawn once before a test can tell cached ones from fresh ones.
 */
#include "tracks/track_library.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include "platform/device_flush.h"
#include "platform/env_scope.h"
#include "test_support.h"

namespace korvalin::track_library_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Passed to open as the current time, so file names built from the clock can be written out in
// full in the checks, for example 2026-05-13_10-25-00.
const UtcTime may13 = sys_days{2026y / 5 / 13} + 10h + 25min;

// Time and position both change with i, so an equality check tells which point was kept, lost or
// put in the wrong file. For example, i = 100 gives 10:26:40, 56.001 and 43.999.
TrackPoint point_at(int i) {
    return {may13 + seconds{i}, {56.0 + i * 1e-5, 44.0 - i * 1e-5}, 5.5f, 90.0f};
}

// Lines of `count` points, point_at(0) onwards.
std::string track_text(int count) {
    // Ends each line with LF, the last one too, exactly as the library writes a recording. Tests
    // can therefore compare whole files byte for byte.
    std::string text;
    for (int i = 0; i < count; ++i) text += format_track_line(point_at(i)) + "\n";
    return text;
}

// The positions of every polyline drawn, in order.
std::vector<std::vector<GeoPoint>> drawn_positions(TrackLibrary& library) {
    std::vector<std::vector<GeoPoint>> drawn;
    for (const TrackPolyline& polyline : library.visible_polylines()) {
        drawn.push_back(polyline.positions);
    }
    return drawn;
}

// What a library that has read nothing yet draws from the same folder.
std::vector<std::vector<GeoPoint>> freshly_read_positions(const fs::path& folder) {
    // Read-only opening leaves the folder as it is, so this can run in the middle of a recording
    // without disturbing the library under test. The error text is evaluated only if the check
    // fails.
    auto fresh = TrackLibrary::open_read_only(folder);
    EXPECT_TRUE(fresh) << fresh.error();
    return fresh ? drawn_positions(*fresh) : std::vector<std::vector<GeoPoint>>{};
}

// Gives each test its own temporary folder. The library's folder is one level below it, which
// leaves room for files outside the library's reach and lets tests start with no tracks folder at
// all.
class TrackLibraryTest : public ::testing::Test {
  protected:
    fs::path dir_path() const { return dir_.path(); }
    fs::path tracks() const { return dir_.path() / "tracks"; }
    fs::path index_file() const { return tracks() / "index.json"; }

    TrackLibrary open_library() {
        auto library = TrackLibrary::open(tracks(), may13);
        EXPECT_TRUE(library) << library.error();
        return std::move(*library);
    }

    // Puts the index on disk without going through a library, so it must run before open_library
    // to have an effect on what is opened.
    void write_index(const TracksIndex& index) {
        write_text(index_file(), *format_tracks_index(index));
    }

  private:
    TempDir dir_;
};

TEST_F(TrackLibraryTest, FirstRecordingInAnEmptyFolderIsTrackOne) {
    TrackLibrary library = open_library();
    EXPECT_EQ(library.index(), (TracksIndex{0, {}}));
    // Opening an empty folder saves nothing. The index file first appears when a recording starts.
    EXPECT_FALSE(fs::exists(index_file()));

    ASSERT_EQ(library.start_recording(), 1u);
    EXPECT_EQ(library.recording_id(), 1u);
    // The track's file is created at the start of the recording, before it has any point.
    EXPECT_TRUE(fs::exists(tracks() / "track-00001.ndjson"));
    EXPECT_EQ(read_text(index_file()),
              *format_tracks_index(
                  TracksIndex{2, {{1, "Трек 1", true, {0, 220, 90, 255}, "track-00001.ndjson"}}}));

    library.stop_recording();
    EXPECT_EQ(library.recording_id(), std::nullopt);
    // Starting again after a stop opens a new track under the next number; it does not continue
    // track 1.
    ASSERT_EQ(library.start_recording(), 2u);
    EXPECT_EQ(library.index().next_id, 3u);
    EXPECT_EQ(library.index().entries.back().name, "Трек 2");
}

TEST_F(TrackLibraryTest, NumberComesFromNextIdAndSaturates) {
    // The largest number stays where it is. Adding one would wrap to 0, and a next_id of 0 hands
    // out number 1 again.
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t next_id, number, next_after;
    };
    // Read as next_id on disk, number given, next_id afterwards. 0 stands for an index that has
    // given out nothing yet, so it yields 1 and leaves 2, just as 1 does.
    const Case cases[] = {{0, 1, 2}, {1, 1, 2}, {41, 41, 42}, {max, max, max}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next_id);
        // The cases share one folder. Without this, track-00001.ndjson from the first case would
        // make number 1 taken in the second, and the library would give 2.
        fs::remove_all(tracks());
        write_index({c.next_id, {}});
        TrackLibrary library = open_library();
        EXPECT_EQ(library.start_recording(), c.number);
        EXPECT_EQ(library.index().next_id, c.next_after);
        EXPECT_TRUE(fs::exists(tracks() / track_file_name(c.number)));
    }
}

TEST_F(TrackLibraryTest, StartingWhileRecordingChangesNothing) {
    TrackLibrary library = open_library();
    ASSERT_TRUE(library.start_recording());
    // A copy, because index() refers to the library's own data and would change along with it.
    const TracksIndex before = library.index();
    const std::string index_bytes = read_text(index_file());

    const auto second = library.start_recording();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "запись уже идёт");
    EXPECT_EQ(library.index(), before);
    EXPECT_EQ(library.recording_id(), 1u);
    EXPECT_EQ(read_text(index_file()), index_bytes);
    // The refusal must come before the next file is created, or an empty track would be taken into
    // the list at a later open.
    EXPECT_FALSE(fs::exists(tracks() / "track-00002.ndjson"));
}

TEST_F(TrackLibraryTest, AFailedIndexSaveKeepsTheRecording) {
    fs::create_directories(index_file());  // a folder where the index should be
    TrackLibrary library = open_library();
    // The error reports the failed save, not a failed recording: the track's file is open and the
    // entry is in memory. A caller must look at recording_id() to learn whether points are being
    // kept.
    EXPECT_FALSE(library.start_recording());
    EXPECT_EQ(library.recording_id(), 1u);
    ASSERT_EQ(library.index().entries.size(), 1u);
    ASSERT_TRUE(library.append_point(point_at(0)));
    EXPECT_EQ(read_text(tracks() / "track-00001.ndjson"), track_text(1));
}

TEST_F(TrackLibraryTest, AfterALostIndexANewTrackNeverAppendsToAnOldFile) {
    const std::string old_track = track_text(3);
    write_text(tracks() / "track-00001.ndjson", old_track);
    write_text(tracks() / "track-00002.ndjson", old_track);
    // With no index, open makes entries for files 1 and 2 and sets next_id to 3, which is why the
    // recording below gets a number with no file behind it.
    TrackLibrary library = open_library();
    ASSERT_EQ(library.start_recording(), 3u);
    // Point 9 occurs in neither old file, so a line appended to the wrong one would show.
    ASSERT_TRUE(library.append_point(point_at(9)));
    EXPECT_EQ(library.index().next_id, 4u);
    EXPECT_EQ(read_text(tracks() / "track-00001.ndjson"), old_track);
    EXPECT_EQ(read_text(tracks() / "track-00002.ndjson"), old_track);
    EXPECT_EQ(read_text(tracks() / "track-00003.ndjson"), format_track_line(point_at(9)) + "\n");
}

// A hand-edited index whose next_id is a number in use: the new track gets the
// next free one instead of a second entry for the same number and file.
TEST_F(TrackLibraryTest, ANumberInUseIsNeverGivenAgain) {
    // Number 1 is taken by the entry even though its file has another name, and number 2 by a file
    // that no entry names. The first free number is 3.
    write_index({1, {{1, "Волга", true, default_track_color, "volga.ndjson"}}});
    write_text(tracks() / "track-00002.ndjson", track_text(1));
    TrackLibrary library = open_library();
    ASSERT_EQ(library.start_recording(), 3u);
    EXPECT_EQ(library.index().next_id, 4u);
}

// A library that was never opened (a record built for a test, say) has no
// folder; saving it must not write an index into the current folder.
TEST_F(TrackLibraryTest, ALibraryNeverOpenedSavesNothing) {
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it has to be put back at the end. The
    // checks in between are EXPECT, which carry on after a failure; an ASSERT would return before
    // the folder is restored.
    fs::current_path(dir_path());
    TrackLibrary never_opened;
    EXPECT_TRUE(never_opened.save_index());
    EXPECT_FALSE(fs::exists(dir_path() / "index.json"));
    fs::current_path(before);
}

TEST_F(TrackLibraryTest, EachPointIsInTheFileAsSoonAsItIsAppended) {
    TrackLibrary library = open_library();
    ASSERT_TRUE(library.append_point(point_at(0)));  // not recording: nothing
    ASSERT_TRUE(library.start_recording());
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(library.append_point(point_at(i)));
        expected += format_track_line(point_at(i)) + "\n";
        // Read while the library still has the recording open, so a line held back in a buffer
        // would be missing here.
        EXPECT_EQ(read_text(tracks() / "track-00001.ndjson"), expected);
    }
    // And on the device within a second: the flushing thread was asked for it.
    const std::uint64_t flushed_before = device_flusher().flushes_done();
    device_flusher().flush_now();
    // The flusher is shared by the process and its count may already be above zero, so the check
    // is for an increase and not for a fixed number.
    EXPECT_GT(device_flusher().flushes_done(), flushed_before);
}

#ifndef _WIN32
// A full disk cuts a line short. The next point must not join the fragment
// (`{"at":"2026-…{"at":"2026-…`), or it is lost too.
TEST_F(TrackLibraryTest, AWriteCutShortCostsOnlyItsOwnPoint) {
    TrackLibrary library = open_library();
    ASSERT_TRUE(library.start_recording());
    ASSERT_TRUE(library.append_point(point_at(0)));
    EXPECT_TRUE(library.visible_polylines().empty());  // one point: cached, not drawn
    // The size with one whole line in the file. Adding 40 to it lets exactly 40 bytes of the next
    // line through.
    const auto written = static_cast<rlim_t>(fs::file_size(tracks() / "track-00001.ndjson"));
    // A file size limit stands in for the full disk: the write stops part-way.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process. Ignored, it turns the write past the limit into an
    // ordinary error that append_point can return.
    const auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = before;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    full.rlim_cur = written + 40;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    // The result is kept and checked after the limit and the signal are restored. A failing ASSERT
    // here would leave the rest of the test process unable to write files beyond this size.
    const auto cut = library.append_point(point_at(1));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_signal);
    ASSERT_FALSE(cut);
    EXPECT_TRUE(library.visible_polylines().empty());  // the fragment is not a point
    // The cut left the file exactly at its limit, so no LF could follow the fragment then. It has
    // to be written with this point, ahead of its line.
    ASSERT_TRUE(library.append_point(point_at(2)));
    ASSERT_TRUE(library.append_point(point_at(3)));
    EXPECT_EQ(read_points(tracks() / "track-00001.ndjson"),
              (std::vector{point_at(0), point_at(2), point_at(3)}));
    EXPECT_EQ(drawn_positions(library),
              (std::vector<std::vector<GeoPoint>>{
                  {point_at(0).position, point_at(2).position, point_at(3).position}}));
    // The fragment stays in the file as a line of its own, 40 characters long. Nothing is cut off
    // or rewritten; the reader skips it because it does not parse.
    EXPECT_EQ(read_text(tracks() / "track-00001.ndjson"),
              format_track_line(point_at(0)) + "\n" + format_track_line(point_at(1)).substr(0, 40) +
                  "\n" + format_track_line(point_at(2)) + "\n" + format_track_line(point_at(3)) +
                  "\n");
}
#endif

TEST_F(TrackLibraryTest, TheRecordingSurvivesAMoveOfTheLibrary) {
    TrackLibrary first = open_library();
    ASSERT_TRUE(first.start_recording());
    ASSERT_TRUE(first.append_point(point_at(0)));
    TrackLibrary moved = std::move(first);
    ASSERT_TRUE(moved.append_point(point_at(1)));
    // Opened while the other library is still recording in the same folder. The index on disk
    // already names track 1, so this open has nothing to add, and the assignment then replaces it
    // with the recording one.
    TrackLibrary assigned = open_library();
    assigned = std::move(moved);
    ASSERT_TRUE(assigned.append_point(point_at(2)));
    assigned.stop_recording();
    // All three points are in one file and in order: neither the move construction nor the move
    // assignment closed the recording, lost a line or wrote one twice.
    EXPECT_EQ(read_text(tracks() / "track-00001.ndjson"), track_text(3));
}

TEST_F(TrackLibraryTest, OpenReadsTheIndexWithItsDefaults) {
    write_text(index_file(),
               R"({"next_id":5,"entries":[{"id":4,"name":"Утро","file":"a.ndjson"}]})");
    TrackLibrary library = open_library();
    // The entry has no visibility or colour on disk, so it gets visible and the standard colour.
    // The colour is spelled out here so that a change of the default is noticed.
    EXPECT_EQ(library.index(),
              (TracksIndex{5, {{4, "Утро", true, {0, 220, 90, 255}, "a.ndjson"}}}));
}

TEST_F(TrackLibraryTest, AnInvalidIndexIsMovedAsideAndReadAsEmpty) {
    // The time in the set-aside name is expected to read 10-25-00, the UTC time of may13, whatever
    // zone the machine is in.
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    // The entry has no "file". One such entry makes the whole index unreadable; it is not skipped
    // on its own.
    const std::string bytes = R"({"next_id":5,"entries":[{"id":4,"name":"Утро"}]})";
    write_text(index_file(), bytes);
    TrackLibrary library = open_library();
    EXPECT_EQ(library.index(), (TracksIndex{0, {}}));
    EXPECT_FALSE(fs::exists(index_file()));
    // The old index is kept byte for byte under the new name, so the names and numbers in it can
    // still be recovered by hand.
    EXPECT_EQ(read_text(tracks() / "index.unreadable-2026-05-13_10-25-00.json"), bytes);
}

// Once "создание каталога треков" at every start, with an empty track list.
TEST_F(TrackLibraryTest, AnIndexTooLargeToReadIsMovedAsideAndItsTracksTakenBack) {
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    write_index({3, {{2, "Ока", false, default_track_color, track_file_name(2)}}});
    // One byte over the limit is enough to refuse the index, even though the text at its start is
    // valid.
    fs::resize_file(index_file(), max_stored_file_bytes + 1);  // sparse
    write_text(tracks() / track_file_name(2), track_text(2));
    TrackLibrary library = open_library();
    const fs::path aside = tracks() / "index.unreadable-2026-05-13_10-25-00.json";
    ASSERT_TRUE(library.unreadable_index());
    EXPECT_EQ(library.unreadable_index()->aside, aside);
    EXPECT_EQ(fs::file_size(aside), max_stored_file_bytes + 1);
    // The entry is rebuilt from the track's file alone. The number 2 comes from the file name,
    // while the name "Ока" and the hidden state were only in the index, so the track comes back as
    // "Трек 2" and visible.
    EXPECT_EQ(library.index(),
              (TracksIndex{3, {{2, "Трек 2", true, default_track_color, track_file_name(2)}}}));
    EXPECT_EQ(parse_tracks_index(read_text(index_file())), library.index());
}

// A run killed between creating a track's file and saving the index, or an
// index lost or set aside: the track list must still show every recorded track.
TEST_F(TrackLibraryTest, OpenNamesTheTrackFilesTheIndexLacks) {
    // Hidden and with its own colour, unlike an entry the library makes itself, so a rebuilt entry
    // could not pass for this one.
    const TrackFileEntry volga{4, "Волга", false, {1, 2, 3, 4}, "track-00004.ndjson"};
    // The entry open is expected to make for a track file that has none.
    const auto recorded = [](std::uint64_t n) {
        return TrackFileEntry{n, fmt::format("Трек {}", n), true, default_track_color,
                              track_file_name(n)};
    };
    struct Case {
        const char* name;
        std::optional<TracksIndex> index;  // as on disk
        std::vector<std::uint64_t> files;  // track files in the folder
        TracksIndex opened;
    };
    // A file gets an entry when its number is not below next_id and no entry has that number;
    // next_id then moves past it. With next_id 5 and files 4 and 5, 4 is already named, 5 is added
    // and next_id becomes 6. Entries are added in order of number, so files 12 and 3 come out as
    // 3, 12, with next_id 13.
    const Case cases[] = {
        {"killed before the index named the new track",
         TracksIndex{5, {volga}},
         {4, 5},
         {6, {volga, recorded(5)}}},
        {"no index", std::nullopt, {12, 3}, {13, {recorded(3), recorded(12)}}},
        {"every file named", TracksIndex{5, {volga}}, {4}, {5, {volga}}},
        // Deleted while its file could not be removed: the index saved after it
        // had already given that number out.
        {"below next_id", TracksIndex{6, {volga}}, {4, 2, 5}, {6, {volga}}},
        {"a number an entry has, under another file name",
         TracksIndex{5, {{7, "Ока", true, default_track_color, "oka.ndjson"}}},
         {7},
         {5, {{7, "Ока", true, default_track_color, "oka.ndjson"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tracks());
        if (c.index) write_index(*c.index);
        for (const std::uint64_t n : c.files)
            write_text(tracks() / track_file_name(n), track_text(2));
        write_text(tracks() / "track-1.ndjson", track_text(1));   // not a name this program gives
        // If a folder counted as a track, number 9 would be added in the first case and next_id
        // would be 10, not 6.
        fs::create_directories(tracks() / "track-00009.ndjson");  // not a file

        TrackLibrary library = open_library();
        EXPECT_EQ(library.index(), c.opened);
        // When open had nothing to add, the index on disk is already the one expected, so there is
        // no new save to look for.
        if (c.opened != c.index) {
            EXPECT_EQ(parse_tracks_index(read_text(index_file())), c.opened);  // saved at once
        }
        for (const std::uint64_t n : c.files) {
            EXPECT_EQ(read_text(tracks() / track_file_name(n)), track_text(2));
        }
        // Recording right after the open shows that the repaired next_id is usable: in the last
        // case it is 5, which is free although entry 7 exists.
        ASSERT_TRUE(library.start_recording());
        EXPECT_EQ(library.index().entries.back().id, c.opened.next_id);
    }
}

TEST_F(TrackLibraryTest, OpenRemovesTheTemporaryFileOfAnIndexSaveCutShort) {
    write_index({3, {}});
    // The leftover holds the start of a save that never replaced the index. It is removed unread,
    // and index.json, still whole, is what counts.
    write_text(tracks() / "index.tmp", R"({"next_id": 3, "entr)");
    TrackLibrary library = open_library();
    EXPECT_FALSE(fs::exists(tracks() / "index.tmp"));
    EXPECT_EQ(library.index(), (TracksIndex{3, {}}));
}

TEST_F(TrackLibraryTest, OpenFailsWhenTheFolderCannotBeMade) {
    // A plain file stands at the parent path, so the folder below it cannot be created.
    write_text(tracks(), "a file where the folder should be");
    EXPECT_FALSE(TrackLibrary::open(tracks() / "inner", may13));
}

TEST_F(TrackLibraryTest, DeleteRemovesFileAndEntry) {
    TrackLibrary library = open_library();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(library.start_recording());
        library.stop_recording();
    }
    ASSERT_TRUE(library.start_recording());  // track 4 is being recorded
    // Removed after the open, so the library still has entry 2 and meets the missing file only
    // when asked to delete it.
    fs::remove(tracks() / "track-00002.ndjson");

    EXPECT_TRUE(library.delete_track(2));  // its file was removed by hand
    // Deleting the track being recorded also ends the recording, as the empty recording_id below
    // shows.
    EXPECT_TRUE(library.delete_track(4));  // the one being recorded
    // An unknown number counts as success: the track is absent afterwards, which is what the
    // caller wanted.
    EXPECT_TRUE(library.delete_track(99));
    EXPECT_EQ(library.recording_id(), std::nullopt);
    EXPECT_FALSE(fs::exists(tracks() / "track-00004.ndjson"));
    EXPECT_TRUE(fs::exists(tracks() / "track-00001.ndjson"));
    ASSERT_EQ(library.index().entries.size(), 2u);
    EXPECT_EQ(library.index().entries[0].id, 1u);
    EXPECT_EQ(library.index().entries[1].id, 3u);
    // Number 4 is gone but next_id stays 5, so a deleted track's number is not given to a later
    // one.
    EXPECT_EQ(library.index().next_id, 5u);
    EXPECT_EQ(parse_tracks_index(read_text(index_file())), library.index());
}

TEST_F(TrackLibraryTest, DeleteNeverReachesOutsideTheFolder) {
    write_text(dir_path() / "notes.txt", "the operator's");
    write_index({2, {{1, "x", true, default_track_color, "../notes.txt"}}});
    TrackLibrary library = open_library();
    // The entry goes, the file it points at stays. A name that leads out of the folder is not an
    // error for the caller, so such an entry can still be cleared from the list.
    EXPECT_TRUE(library.delete_track(1));
    EXPECT_TRUE(library.index().entries.empty());
    EXPECT_EQ(read_text(dir_path() / "notes.txt"), "the operator's");
}

TEST_F(TrackLibraryTest, ReadingSkipsWhatIsNotAPoint) {
    const std::string missing_at =
        R"({"position":{"lat":1.0,"lon":2.0},"speed_knots":null,"course_deg":null})";
    const std::string truncated = format_track_line(point_at(3)).substr(0, 50);
    // In order: a good line, an empty one, one of spaces, one that is not JSON, one without a
    // time, a good line with leading spaces and CRLF, a good line, and one cut at 50 characters. A
    // bad line costs only itself, and reading goes on.
    write_text(tracks() / "t.ndjson", format_track_line(point_at(0)) + "\n\n   \n" + "garbage\n" +
                                          missing_at + "\n  " + format_track_line(point_at(1)) +
                                          "\r\n" + format_track_line(point_at(2)) + "\n" +
                                          truncated);
    const auto points = read_points(tracks() / "t.ndjson");
    ASSERT_TRUE(points);
    EXPECT_EQ(*points, (std::vector{point_at(0), point_at(1), point_at(2)}));

    // A missing LF does not make the last line invalid; whether it parses decides. The cut line
    // above is dropped for that reason, not for its ending.
    write_text(tracks() / "last.ndjson", format_track_line(point_at(5)));  // no final LF
    EXPECT_EQ(read_points(tracks() / "last.ndjson"), std::vector{point_at(5)});
}

TEST_F(TrackLibraryTest, ReadingCrossesBufferBoundaries) {
    // A long line across the end of the first 8 KB read, among many short ones.
    std::string text = track_text(2000);
    const std::string long_line = R"({"at":"2026-05-13T10:25:00Z","pad":")" +
                                  std::string(3500, 'x') + R"(","position":{"lat":1.0,"lon":2.0}})";
    // Starts just after the first LF at or past byte 6000 and is over 3500 bytes long, so it
    // covers byte 8192 wherever exactly it begins.
    text.insert(text.find('\n', 6000) + 1, long_line + "\n");
    write_text(tracks() / "t.ndjson", text);
    const auto points = read_points(tracks() / "t.ndjson");
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 2001u);
    EXPECT_EQ(points->front(), point_at(0));
    EXPECT_EQ(points->back(), point_at(1999));
    // Found once and whole, though its pieces came from different reads. It also shows that an
    // unknown field such as "pad" and the absence of speed and course do not make a line invalid.
    EXPECT_EQ(std::ranges::count((*points), GeoPoint{1.0, 2.0}, &TrackPoint::position), 1);
}

TEST_F(TrackLibraryTest, AnOverlongLineIsSkippedWithoutHoldingIt) {
    // Builds a valid line of exactly `size` bytes, LF not counted: the head, the padding, and the
    // two closing characters that the subtraction allows for.
    const auto line_of = [](std::size_t size) {
        const std::string head =
            R"({"at":"2026-05-13T10:25:00Z","position":{"lat":1.0,"lon":2.0},"pad":")";
        return head + std::string(size - head.size() - 2, 'x') + "\"}";
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t points;  // of GeoPoint{1, 2}
    };
    const std::string point = format_track_line(point_at(0)) + "\n";
    // The bound is inclusive. In the first three cases a good line follows the long one, so they
    // also check that skipping ends at the next LF and does not swallow the following point.
    const Case cases[] = {
        {"at the bound", point + line_of(max_stored_line_bytes) + "\n" + point, 1},
        {"one byte over", point + line_of(max_stored_line_bytes + 1) + "\n" + point, 0},
        {"over many reads", point + line_of(100'000) + "\n" + point, 0},
        {"the last, without its LF", point + point + line_of(20'000), 0},
        {"a file without any line break", std::string(300'000, 'x'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(tracks() / "t.ndjson", c.text);
        const auto points = read_points(tracks() / "t.ndjson");
        ASSERT_TRUE(points);
        EXPECT_EQ(std::ranges::count(*points, GeoPoint{1.0, 2.0}, &TrackPoint::position),
                  static_cast<std::ptrdiff_t>(c.points));
        // The first four texts hold the ordinary point twice, around the long line or both before
        // it. The last text has no point at all.
        EXPECT_EQ(std::ranges::count(*points, point_at(0)), c.text.starts_with(point) ? 2 : 0);
    }
}

TEST_F(TrackLibraryTest, IndexNamesLeadingOutsideTheFolderAreNeverFollowed) {
    // Each entry names a file with one point; only the first is the library's own.
    write_text(dir_path() / "outside.ndjson", track_text(2));
    write_text(tracks() / "track-00001.ndjson", track_text(2));
    // The backslash and drive-letter forms are refused on every platform, so an index copied from
    // one system to another is treated alike on both.
    const std::vector<std::string> names = {"track-00001.ndjson",
                                            "../outside.ndjson",
                                            (dir_path() / "outside.ndjson").string(),
                                            "sub/../../outside.ndjson",
                                            "..\\outside.ndjson",
                                            "C:outside.ndjson",
                                            "..",
                                            ".",
                                            ""};
    TracksIndex index{20, {}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        index.entries.push_back(
            {i + 1, fmt::format("T{}", i + 1), true, default_track_color, names[i]});
    }
    write_index(index);
    TrackLibrary library = open_library();
    // A refused entry is left in the list and reported by refused_entries(); opening does not
    // quietly drop it.
    ASSERT_EQ(library.index().entries.size(), names.size());  // kept in the index
    for (const TrackFileEntry& entry : library.index().entries) {
        SCOPED_TRACE(entry.file);
        EXPECT_EQ(library.track_file_path(entry).has_value(), entry.id == 1);
    }
    // Nine names, one accepted, eight refused.
    EXPECT_EQ(library.refused_entries().size(), names.size() - 1);
    ASSERT_EQ(library.visible_polylines().size(), 1u);
    EXPECT_EQ(library.visible_polylines().front().name, "T1");
}

#ifndef _WIN32
TEST_F(TrackLibraryTest, LinksFifosAndDevicesAreRefusedNotRead) {
    fs::create_directories(tracks());
    write_text(dir_path() / "secret", track_text(2));
    // The target holds two readable points, so following the link would produce a polyline and not
    // just an empty track.
    fs::create_symlink(dir_path() / "secret", tracks() / "track-00001.ndjson");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo((tracks() / "track-00002.ndjson").c_str(), 0600), 0);
    write_index({9,
                 {{1, "link", true, default_track_color, "track-00001.ndjson"},
                  {2, "fifo", true, default_track_color, "track-00002.ndjson"},
                  {3, "device", true, default_track_color, "/dev/zero"}}});
    TrackLibrary library = open_library();
    EXPECT_EQ(library.refused_entries().size(), 3u);
    EXPECT_TRUE(library.visible_polylines().empty());  // and returns: nothing blocks
    for (const char* name : {"track-00001.ndjson", "track-00002.ndjson"}) {
        // The reader refuses these files by itself as well, without relying on the library's check
        // of names, and its error says which file it was.
        const auto points = read_points(tracks() / name);
        ASSERT_FALSE(points);
        EXPECT_NE(points.error().find(name), std::string::npos) << points.error();
    }
}
#endif

TEST_F(TrackLibraryTest, ReadOnlyOpeningChangesNothingInTheFolder) {
    write_index({2, {{1, "Первый", false, default_track_color, "track-00001.ndjson"}}});
    write_text(tracks() / "track-00001.ndjson", track_text(2));
    write_text(tracks() / "track-00005.ndjson",
               track_text(3));                // a run killed before its index save
    write_text(tracks() / "index.tmp", "{");  // a save cut short
    // Names and contents of all files, sorted because a directory is listed in no fixed order. Two
    // equal listings mean nothing was added, removed, renamed or rewritten.
    const auto listing = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(tracks())) {
            files.emplace_back(entry.path().filename().string(), read_text(entry.path()));
        }
        std::ranges::sort(files);
        return files;
    };
    const auto before = listing();
    auto library = TrackLibrary::open_read_only(tracks());
    ASSERT_TRUE(library) << library.error();
    ASSERT_EQ(library->index().entries.size(), 2u);
    EXPECT_EQ(library->index().entries[1].file, "track-00005.ndjson");  // in memory only
    // All three calls would have to write, so they return an error and do not change memory while
    // leaving the disk behind.
    EXPECT_FALSE(library->save_index());
    EXPECT_FALSE(library->start_recording());
    EXPECT_FALSE(library->delete_track(1));
    EXPECT_EQ(listing(), before);

    write_text(index_file(), "{not json");
    // A normal open would move this index aside and go on. Read-only opening may not rename
    // anything, so it fails.
    EXPECT_FALSE(TrackLibrary::open_read_only(tracks()));
    // For the same reason a missing folder is an error here, where a normal open would create it.
    EXPECT_FALSE(TrackLibrary::open_read_only(tracks() / "none"));
    EXPECT_FALSE(fs::exists(tracks() / "none"));
}

TEST_F(TrackLibraryTest, MissingFileIsAnEmptyTrackOtherErrorsAreReported) {
    // A track whose file is gone reads as a track without points. A path that exists but cannot be
    // read as a file is an error, so the two can be told apart.
    EXPECT_EQ(read_points(tracks() / "none.ndjson"), std::vector<TrackPoint>{});
    fs::create_directories(tracks() / "folder.ndjson");
    EXPECT_FALSE(read_points(tracks() / "folder.ndjson"));
}

TEST(TrackThinning, KeepsEveryKthPositionFromTheFirst) {
    struct Case {
        std::size_t count, kept, step;
    };
    // The step is the count divided by 25 000, rounded up. 25 001 gives step 2 and keeps 0, 2, …
    // 25 000, which is 12 501 positions; 60 001 gives step 3 and keeps 20 001.
    const Case cases[] = {{1, 1, 1}, {25000, 25000, 1}, {25001, 12501, 2}, {60001, 20001, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<GeoPoint> positions(c.count);
        // The latitude carries the position's index, so the check below can read from the result
        // which ones were kept.
        for (std::size_t i = 0; i < c.count; ++i) positions[i] = {static_cast<double>(i), 0.0};
        const auto thinned = thin_positions(positions);
        ASSERT_EQ(thinned.size(), c.kept);
        for (std::size_t i = 0; i < thinned.size(); ++i) {
            ASSERT_EQ(thinned[i].lat, static_cast<double>(i * c.step));
        }
    }
}

TEST_F(TrackLibraryTest, VisiblePolylinesDrawOnlyTracksOfTwoPointsOrMore) {
    write_text(tracks() / "two.ndjson", track_text(2));
    write_text(tracks() / "one.ndjson", track_text(1));
    write_text(tracks() / "hidden.ndjson", track_text(5));
    write_text(tracks() / "long.ndjson", track_text(60001));
    write_index({9,
                 {{1, "Два", true, {1, 2, 3, 4}, "two.ndjson"},
                  {2, "Одна", true, default_track_color, "one.ndjson"},
                  {3, "Нет файла", true, default_track_color, "missing.ndjson"},
                  {4, "Скрыт", false, default_track_color, "hidden.ndjson"},
                  {5, "Длинный", true, default_track_color, "long.ndjson"},
                  // A hand-edited index naming a file again: one track, drawn once.
                  {6, "Копия", true, default_track_color, "two.ndjson"},
                  {7, "Скрытая копия", false, default_track_color, "long.ndjson"}}});
    TrackLibrary library = open_library();
    const auto& polylines = library.visible_polylines();
    // Two of seven entries are drawn: one has a single point, one has no file, one is hidden, and
    // two name a file again. A file named twice is drawn under its first entry, and the hidden
    // copy does not hide "Длинный".
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[0].name, "Два");
    EXPECT_EQ(polylines[0].positions, (std::vector{point_at(0).position, point_at(1).position}));
    EXPECT_EQ(polylines[0].color, (RgbaColor{1, 2, 3, 4}));
    EXPECT_EQ(polylines[0].stroke_width, 3.0f);
    EXPECT_EQ(polylines[1].name, "Длинный");
    ASSERT_EQ(polylines[1].positions.size(), 20001u);
    // 60 001 points are thinned by 3, and 60 000 is a multiple of 3, so the last point is among
    // those kept.
    EXPECT_EQ(polylines[1].positions.back(), point_at(60000).position);
}

TEST_F(TrackLibraryTest, FilesAreReadAgainOnlyAfterAChange) {
    TrackLibrary library = open_library();
    ASSERT_TRUE(library.start_recording());
    ASSERT_TRUE(library.append_point(point_at(0)));
    // This call fills the cache with a single position, too few to draw. The next append must
    // still lead to a line of two.
    EXPECT_TRUE(library.visible_polylines().empty());

    ASSERT_TRUE(library.append_point(point_at(1)));  // drops the recording track's positions
    ASSERT_EQ(library.visible_polylines().size(), 1u);
    EXPECT_EQ(library.visible_polylines()[0].positions.size(), 2u);

    // Written behind the library's back: not seen until the cache is cleared.
    write_text(tracks() / "track-00001.ndjson", track_text(7));
    EXPECT_EQ(library.visible_polylines()[0].positions.size(), 2u);
    // index() gives access to the library's own entries, but an edit does not reach polylines
    // already built. Clearing the cache afterwards is the caller's part, and it makes the library
    // read the file again too.
    library.index().entries[0].name = "Переименован";
    library.clear_polyline_cache();
    ASSERT_EQ(library.visible_polylines().size(), 1u);
    EXPECT_EQ(library.visible_polylines()[0].positions.size(), 7u);
    EXPECT_EQ(library.visible_polylines()[0].name, "Переименован");

    library.stop_recording();
    ASSERT_TRUE(library.delete_track(1));
    // Deleting has to drop the cached positions along with the entry; nothing clears the cache by
    // hand here.
    EXPECT_TRUE(library.visible_polylines().empty());
}

// Across the counts where the thinning step changes (25 000 and 50 000
// positions), the polyline the recording grows is the one a read of its file
// gives: the same positions, not merely as many.
TEST_F(TrackLibraryTest, TheRecordingDrawsWhatAReadOfItsFileGives) {
    // Both sides of each change of step. At 25 001 the step goes from 1 to 2, at 50 001 from 2 to
    // 3. The second is the harder one: positions 0, 2, 4, … do not contain 3, so the new selection
    // cannot be made from the thinned ones alone. 25 002 and 25 003 check that a position off the
    // step is left out and the next one on it is added.
    const std::size_t checked_counts[] = {2,     3,     24999, 25000, 25001, 25002,
                                          25003, 37500, 50000, 50001, 50002, 50003};
    TrackLibrary library = open_library();
    ASSERT_TRUE(library.start_recording());
    ASSERT_TRUE(library.append_point(point_at(0)));
    EXPECT_TRUE(library.visible_polylines().empty());  // read once, here
    std::size_t appended = 1;
    for (const std::size_t count : checked_counts) {
        SCOPED_TRACE(count);
        for (; appended < count; ++appended) {
            ASSERT_TRUE(library.append_point(point_at(static_cast<int>(appended))));
        }
        const auto drawn = drawn_positions(library);
        // Stops at the first count that differs, since later counts build on the same polyline.
        ASSERT_EQ(drawn, freshly_read_positions(tracks()));
        ASSERT_EQ(drawn.at(0).front(), point_at(0).position);
    }
}

// A line changed in place, its length kept, is the one change the size of the
// file does not show: the recording's polyline keeps the point it had, which
// it could not if each append read the file again.
TEST_F(TrackLibraryTest, TheRecordingGrowsWithoutReadingItsFileAgain) {
    TrackLibrary library = open_library();
    ASSERT_TRUE(library.start_recording());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(library.append_point(point_at(i)));
    // Loads the three points from the file before it is changed; the appends below must extend
    // these.
    ASSERT_EQ(library.visible_polylines().size(), 1u);

    TrackPoint moved = point_at(0);
    // 56 becomes 57, which takes as many digits, so the line keeps its length. The check below
    // guards this, as a longer line would run into the next one.
    moved.position.lat += 1.0;
    const std::string moved_line = format_track_line(moved);
    ASSERT_EQ(moved_line.size(), format_track_line(point_at(0)).size());
    const fs::path file = tracks() / "track-00001.ndjson";
    // Opened for update, which overwrites from the start without emptying the file. Binary mode
    // keeps the bytes as they are.
    std::FILE* out = std::fopen(file.string().c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite(moved_line.data(), 1, moved_line.size(), out), moved_line.size());
    std::fclose(out);

    for (int i = 3; i < 6; ++i) ASSERT_TRUE(library.append_point(point_at(i)));
    std::vector<GeoPoint> appended;
    for (int i = 0; i < 6; ++i) appended.push_back(point_at(i).position);
    // Expects the old first point, followed by the new ones.
    EXPECT_EQ(drawn_positions(library), std::vector<std::vector<GeoPoint>>{appended});
    // Shows that the edit did reach the file, so the check above passed because the file was not
    // read and not because nothing had changed.
    EXPECT_EQ(freshly_read_positions(tracks()).at(0).front(), moved.position);
}

// A recording file that another program wrote to or cut is read again at the
// next point, as it was before the polyline grew in memory.
TEST_F(TrackLibraryTest, ARecordingFileChangedBySomeoneElseIsReadAgain) {
    struct Case {
        std::string_view change;
        void (*apply)(const fs::path& file);
    };
    // Each change leaves the file at a size other than the one the library's own writes account
    // for, and that is how it can be noticed.
    const Case cases[] = {
        {"another point appended",
         [](const fs::path& file) {
             write_text(file, read_text(file) + format_track_line(point_at(100)) + "\n");
         }},
        {"emptied", [](const fs::path& file) { fs::resize_file(file, 0); }},
        {"replaced by a longer track",
         [](const fs::path& file) { write_text(file, track_text(9)); }},
        {"removed", [](const fs::path& file) { fs::remove(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A folder for each case, named after the change, so a removed or emptied file does not
        // carry over into the next one.
        const fs::path folder = dir_path() / c.change;
        auto library = TrackLibrary::open(folder, may13);
        ASSERT_TRUE(library);
        ASSERT_TRUE(library->start_recording());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(library->append_point(point_at(i)));
        // The positions must be in memory before the change, otherwise the library would read the
        // file for the first time afterwards and the test would prove nothing.
        ASSERT_EQ(library->visible_polylines().size(), 1u);
        c.apply(folder / "track-00001.ndjson");
        for (int i = 3; i < 5; ++i) ASSERT_TRUE(library->append_point(point_at(i)));
        // The expected positions are not spelled out: whatever the file holds after the change and
        // two more appends, both libraries must draw the same.
        EXPECT_EQ(drawn_positions(*library), freshly_read_positions(folder));
    }
}

// Hiding, showing, recolouring, renaming and stopping go through the track
// list's cache clearing; the recording then draws all its file holds.
TEST_F(TrackLibraryTest, TheRecordingDrawsItsWholeFileAfterTrackListEdits) {
    TrackLibrary library = open_library();
    ASSERT_TRUE(library.start_recording());
    int appended = 0;
    // An ASSERT inside a lambda leaves only the lambda, so after a failed append the test goes on
    // to its later checks.
    const auto append = [&](int count) {
        for (const int end = appended + count; appended < end; ++appended) {
            ASSERT_TRUE(library.append_point(point_at(appended)));
        }
    };
    append(3);
    ASSERT_EQ(library.visible_polylines().size(), 1u);

    // This reference is used to the end of the test. It stays valid because no track is added or
    // deleted meanwhile, which could move the entries.
    TrackFileEntry& entry = library.index().entries.at(0);
    entry.visible = false;
    library.clear_polyline_cache();
    // Hiding a track does not stop its recording. These two points go to the file and must appear
    // once it is shown again.
    append(2);
    EXPECT_TRUE(library.visible_polylines().empty());

    entry.visible = true;
    library.clear_polyline_cache();
    append(1);
    // Six points by now, two of them written while the track was hidden.
    EXPECT_EQ(drawn_positions(library), freshly_read_positions(tracks()));

    entry.color_rgba = {1, 2, 3, 4};
    entry.name = "Переименован";
    library.clear_polyline_cache();
    append(2);
    ASSERT_EQ(library.visible_polylines().size(), 1u);
    EXPECT_EQ(library.visible_polylines()[0].color, (RgbaColor{1, 2, 3, 4}));
    EXPECT_EQ(library.visible_polylines()[0].name, "Переименован");
    EXPECT_EQ(drawn_positions(library), freshly_read_positions(tracks()));

    library.stop_recording();
    // Returns success and writes nothing, so the file still holds the points appended before the
    // stop.
    ASSERT_TRUE(library.append_point(point_at(appended)));  // not recording: nothing
    const auto drawn = drawn_positions(library);
    EXPECT_EQ(drawn, freshly_read_positions(tracks()));
    // 3 + 2 + 1 + 2 points were appended while recording; the one after the stop is not among
    // them.
    EXPECT_EQ(drawn.at(0).size(), 8u);
}

}  // namespace
}  // namespace korvalin::track_library_test
