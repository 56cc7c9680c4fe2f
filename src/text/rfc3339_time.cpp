#include "text/rfc3339_time.h"

#include <chrono>
#include <cstdint>

namespace korvalin {

namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

// Every year a UtcTime can hold has four digits (the clock counts nanoseconds:
// 1677 to 2262).
static_assert(std::chrono::year_month_day{std::chrono::floor<days>(UtcTime::min())}.year() >=
              std::chrono::year{0});
static_assert(std::chrono::year_month_day{std::chrono::floor<days>(UtcTime::max())}.year() <=
              std::chrono::year{9999});

// The whole seconds the clock holds entirely: a time outside them would
// overflow its nanosecond count, and is no time a file of ours can mean.
constexpr std::chrono::sys_seconds first_whole_second = std::chrono::ceil<seconds>(UtcTime::min());
constexpr std::chrono::sys_seconds last_whole_second =
    std::chrono::floor<seconds>(UtcTime::max()) - seconds{1};

// Writes `value` as exactly `count` decimal digits ending just before `end`.
void put_digits(char* end, std::int64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// ".123", ".123456", ".123456789" or nothing: the fewest of 3, 6 or 9 digits
// that show every non-zero digit. Returns the end of what was written.
char* put_fraction(char* out, std::int64_t nanosecond) {
    if (nanosecond == 0) return out;
    int digits = 9;
    for (; digits > 3 && nanosecond % 1000 == 0; digits -= 3) nanosecond /= 1000;
    *out++ = '.';
    put_digits(out + digits, nanosecond, digits);
    return out + digits;
}

// Reads fixed-width decimal digits from the front of `text`.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool at_end() const { return text_.empty(); }
    char peek() const { return text_.empty() ? '\0' : text_.front(); }

    std::optional<int> digits(std::size_t count) {
        if (text_.size() < count) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        text_.remove_prefix(count);
        return value;
    }

    bool skip(char expected) {
        if (peek() != expected) return false;
        text_.remove_prefix(1);
        return true;
    }

    bool skip_any_of(std::string_view choices) {
        if (text_.empty() || choices.find(text_.front()) == std::string_view::npos) return false;
        text_.remove_prefix(1);
        return true;
    }

    // Nanoseconds from ".d…" (at least one digit; digits past the ninth cut off),
    // 0 when there is no point; nullopt for a point without digits.
    std::optional<std::int64_t> fraction() {
        if (!skip('.')) return 0;
        std::int64_t value = 0;
        std::int64_t scale = nanoseconds_per_second;
        std::size_t count = 0;
        while (!text_.empty() && text_.front() >= '0' && text_.front() <= '9') {
            if (scale > 1) {
                scale /= 10;
                value += (text_.front() - '0') * scale;
            }
            text_.remove_prefix(1);
            ++count;
        }
        if (count == 0) return std::nullopt;
        return value;
    }

  private:
    std::string_view text_;
};

// Local minus UTC in seconds from "Z", "z", "+hh:mm" or "-hh:mm".
std::optional<int> offset_seconds(FieldReader& in) {
    if (in.skip_any_of("Zz")) return 0;
    const char sign = in.peek();
    if (!in.skip_any_of("+-")) return std::nullopt;
    const auto hours = in.digits(2);
    if (!hours || !in.skip(':')) return std::nullopt;
    const auto minutes = in.digits(2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    const int offset = *hours * 3600 + *minutes * 60;
    return sign == '-' ? -offset : offset;
}

}  // namespace

std::string format_rfc3339_utc(UtcTime t, std::string_view utc_suffix) {
    std::string text;
    append_rfc3339_utc(text, t, utc_suffix);
    return text;
}

void append_rfc3339_utc(std::string& out, UtcTime t, std::string_view utc_suffix) {
    const auto day = std::chrono::floor<days>(t);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{std::chrono::floor<seconds>(t - day)};
    const std::int64_t nanosecond =
        std::chrono::duration_cast<nanoseconds>(t - std::chrono::floor<seconds>(t)).count();
    // Digits by hand: a file holds a million times, and a formatting library's
    // general path costs several times more per time.
    char text[] = "YYYY-MM-DDTHH:MM:SS.nnnnnnnnn";
    put_digits(text + 4, static_cast<int>(date.year()), 4);
    put_digits(text + 7, static_cast<unsigned>(date.month()), 2);
    put_digits(text + 10, static_cast<unsigned>(date.day()), 2);
    put_digits(text + 13, time.hours().count(), 2);
    put_digits(text + 16, time.minutes().count(), 2);
    put_digits(text + 19, time.seconds().count(), 2);
    const char* const end = put_fraction(text + 19, nanosecond);
    out.append(text, static_cast<std::size_t>(end - text));
    out += utc_suffix;
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    FieldReader in(text);
    const auto year = in.digits(4);
    if (!year || !in.skip('-')) return std::nullopt;
    const auto month = in.digits(2);
    if (!month || !in.skip('-')) return std::nullopt;
    const auto day = in.digits(2);
    if (!day || !in.skip_any_of("Tt ")) return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour || !in.skip(':')) return std::nullopt;
    const auto minute = in.digits(2);
    if (!minute || !in.skip(':')) return std::nullopt;
    const auto second = in.digits(2);
    if (!second) return std::nullopt;
    const auto nanosecond = in.fraction();
    if (!nanosecond) return std::nullopt;
    const auto offset = offset_seconds(in);
    if (!offset || !in.at_end()) return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year{*year},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // Second 60 is a leap second; it is read as the first second of the next minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const seconds local_seconds = std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
                                  seconds{*second} - seconds{*offset};
    // In seconds first: four-digit years fit them, not the clock's nanoseconds.
    const std::chrono::sys_seconds whole = std::chrono::sys_days{date} + local_seconds;
    if (whole < first_whole_second || whole > last_whole_second) return std::nullopt;
    return UtcTime{whole} + nanoseconds{*nanosecond};
}

}  // namespace korvalin
