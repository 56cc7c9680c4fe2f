#include "storage/json_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

namespace korvalin {

namespace {

// Builds the value from the parser's events, refusing what the library would
// accept: a member given twice (the library keeps the last), and nesting deeper
// than max_json_depth. Refusing stops the parse at once, so a file of a million
// opening brackets costs no more than its first levels.
class StrictBuilder {
  public:
    explicit StrictBuilder(Json& root) : root_(root) {}

    const std::string& error() const { return error_; }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return add(value); }
    bool string(Json::string_t& value) { return add(std::move(value)); }
    bool binary(Json::binary_t& value) { return add(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        if (!member_names_.back().insert(name).second) {
            error_ = "a member is given twice";
            return false;
        }
        key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

  private:
    // Appends `value` to the open container (or makes it the root); returns where it went.
    Json* place(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.get_ref<Json::array_t&>().push_back(std::move(value));
            return &parent.get_ref<Json::array_t&>().back();
        }
        // The name is known to be new: append without the ordered map's linear search.
        auto& members = parent.get_ref<Json::object_t&>();
        members.emplace_back(std::move(key_), std::move(value));
        return &members.back().second;
    }

    bool add(Json&& value) {
        place(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        if (open_.size() >= max_json_depth) {
            error_ = fmt::format("nesting deeper than {} levels", max_json_depth);
            return false;
        }
        const bool object = container.is_object();
        open_.push_back(place(std::move(container)));
        if (object) member_names_.emplace_back();
        return true;
    }

    bool close() {
        if (open_.back()->is_object()) member_names_.pop_back();
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> open_;                          // containers being filled, outermost first
    std::vector<std::set<std::string>> member_names_;  // per open object
    std::string key_;                                  // name of the member that comes next
    std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
    Json value;
    StrictBuilder builder(value);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
            return std::unexpected(builder.error());
        }
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return value;
}

namespace {

// The JSON pointer of the first number that is not finite, if any.
std::optional<std::string> first_non_finite(const Json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return std::string();
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (auto at = first_non_finite(member)) return "/" + name + *at;
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto at = first_non_finite(value[i])) return fmt::format("/{}{}", i, *at);
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> format_json_pretty(const Json& value) {
    // The library would write null, which no reader of ours takes for a number.
    if (auto at = first_non_finite(value)) {
        return std::unexpected(fmt::format("{}: not a finite number", *at));
    }
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

Json json_float32(float value) {
    // Through the float's shortest decimal text, so the double prints the same.
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    double widened = value;
    std::from_chars(digits, written.ptr, widened);
    return widened;
}

}  // namespace korvalin
