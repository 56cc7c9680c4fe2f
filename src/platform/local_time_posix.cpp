/*
 * Turns an instant into local calendar fields by the C library's zone rules, or into UTC fields
 * with offset 0 when localtime_r fails.
 */
#include "platform/local_time.h"

#include <time.h>

#include "platform/local_time_shared.h"

namespace korvalin {

LocalDateTime to_local(UtcTime t) {
    // Rounds down also before 1970: -0.5 s becomes second -1 plus 500'000'000 ns, in step with
    // nanoseconds_of.
    const auto whole = std::chrono::floor<std::chrono::seconds>(t);
    const time_t seconds = static_cast<time_t>(whole.time_since_epoch().count());
    // localtime_r need not look at TZ again; tzset() picks up a changed zone.
    tzset();
    tm fields{};
    if (!localtime_r(&seconds, &fields)) return detail::utc_fields(t);
    LocalDateTime local;
    local.nanosecond = detail::nanoseconds_of(t);
    local.year = fields.tm_year + 1900;
    local.month = fields.tm_mon + 1;
    local.day = fields.tm_mday;
    local.hour = fields.tm_hour;
    local.minute = fields.tm_min;
    local.second = fields.tm_sec;
    local.utc_offset_s = static_cast<int>(fields.tm_gmtoff);
    return local;
}

}  // namespace korvalin
