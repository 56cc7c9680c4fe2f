/*
 * Turns the JSON text of the tracks index into a TracksIndex and back, and maps track numbers to
 * file names and back. Parsing goes top down from the document to each entry to its colour, and
 * the first error met is passed up unchanged, so a caller gets a whole index or none. Nothing here
 * touches the disk or keeps state between calls. Whether ids repeat or files exist is not checked
 * while parsing.
 */
#include "tracks/track_index.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "storage/json_members.h"
#include "storage/json_text.h"

namespace korvalin {

namespace {

using Error = std::unexpected<std::string>;

constexpr std::size_t color_channels = 4;  // r, g, b, a

std::expected<RgbaColor, std::string> read_color(const Json& value, std::string_view key) {
    if (!value.is_array() || value.size() != color_channels) {
        return json_wrong_type(key, "a list of four integers");
    }
    std::uint8_t channels[color_channels];
    for (std::size_t i = 0; i < color_channels; ++i) {
        // The bound of 255 is what lets the cast below narrow the value without changing it.
        auto channel = read_json_unsigned(value[i], key, std::numeric_limits<std::uint8_t>::max());
        if (!channel) return Error(channel.error());
        channels[i] = static_cast<std::uint8_t>(*channel);
    }
    return RgbaColor{channels[0], channels[1], channels[2], channels[3]};
}

// The result of json_member holds a pointer to the member, hence the two dereferences: one for the
// expected, one for the pointer.
std::expected<std::string, std::string> required_string(const Json& object, std::string_view key) {
    auto value = json_member(object, key, true);
    if (!value) return Error(value.error());
    return read_json_string(**value, key);
}

std::expected<TrackFileEntry, std::string> read_entry(const Json& value) {
    // An entry has no key of its own, so the error names the list it sits in.
    if (!value.is_object()) return json_wrong_type("entries", "a list of objects");
    TrackFileEntry entry;
    auto id = json_member(value, "id", true);
    if (!id) return Error(id.error());
    auto number = read_json_unsigned(**id, "id");
    if (!number) return Error(number.error());
    entry.id = *number;
    auto name = required_string(value, "name");
    if (!name) return Error(name.error());
    entry.name = std::move(*name);
    // Any string is accepted here; TrackLibrary::track_file_path later refuses names that are not
    // plain file names.
    auto file = required_string(value, "file");
    if (!file) return Error(file.error());
    entry.file = std::move(*file);
    // When the member is absent the entry keeps its default, visible; the colour below works the
    // same way.
    if (const Json* visible = *json_member(value, "visible", false)) {
        if (!visible->is_boolean()) return json_wrong_type("visible", "true or false");
        entry.visible = visible->get<bool>();
    }
    if (const Json* color = *json_member(value, "color_rgba", false)) {
        auto rgba = read_color(*color, "color_rgba");
        if (!rgba) return Error(rgba.error());
        entry.color_rgba = *rgba;
    }
    return entry;
}

}  // namespace

// Both members are optional: an object with neither gives next_id 1 and no entries.
std::expected<TracksIndex, std::string> parse_tracks_index(std::string_view text) {
    auto document = parse_json_strict(text);
    if (!document) return Error(document.error());
    if (!document->is_object()) return json_wrong_type("index", "an object");
    TracksIndex index;
    if (const Json* next_id = *json_member(*document, "next_id", false)) {
        auto number = read_json_unsigned(*next_id, "next_id");
        if (!number) return Error(number.error());
        index.next_id = *number;
    }
    if (const Json* entries = *json_member(*document, "entries", false)) {
        if (!entries->is_array()) return json_wrong_type("entries", "a list");
        for (const Json& value : *entries) {
            auto entry = read_entry(value);
            if (!entry) return Error(entry.error());
            index.entries.push_back(std::move(*entry));
        }
    }
    return index;
}

std::expected<std::string, std::string> format_tracks_index(const TracksIndex& index) {
    // Starting from an array makes an index without tracks write an empty list, a form
    // parse_tracks_index accepts.
    Json entries = Json::array();
    for (const TrackFileEntry& entry : index.entries) {
        const RgbaColor& c = entry.color_rgba;
        entries.push_back(Json{{"id", entry.id},
                               {"name", entry.name},
                               {"visible", entry.visible},
                               {"color_rgba", Json::array({c.r, c.g, c.b, c.a})},
                               {"file", entry.file}});
    }
    return format_json_pretty(Json{{"next_id", index.next_id}, {"entries", std::move(entries)}});
}

// Past 99999 the names grow longer, so text order no longer follows number order: track-100000
// sorts before track-99999.
std::string track_file_name(std::uint64_t id) {
    return fmt::format("track-{:05}.ndjson", id);
}

std::optional<std::uint64_t> track_file_number(std::string_view file_name) {
    constexpr std::string_view prefix = "track-";
    constexpr std::string_view suffix = ".ndjson";
    if (!file_name.starts_with(prefix) || !file_name.ends_with(suffix)) return std::nullopt;
    // The prefix ends in "-" and the suffix starts with ".", so they cannot overlap and the length
    // never goes below zero.
    const std::string_view digits =
        file_name.substr(prefix.size(), file_name.size() - prefix.size() - suffix.size());
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Refuses an empty middle part, a number too big for 64 bits, and trailing characters: "12a"
    // stops at the "a", short of the end.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // "track-1.ndjson" is no name this program gives: its numbers are padded.
    if (track_file_name(number) != file_name) return std::nullopt;
    return number;
}

}  // namespace korvalin
