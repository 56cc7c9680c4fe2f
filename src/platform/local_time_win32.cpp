/*
 * Converts an instant to local fields by way of FILETIME and SYSTEMTIME. An instant the system
 * cannot convert comes back as UTC fields with offset 0.
 */
#include "platform/local_time.h"

#include <windows.h>

#include "platform/local_time_shared.h"

namespace korvalin {

LocalDateTime to_local(UtcTime t) {
    constexpr std::int64_t unix_epoch_after_1601_s = 11644473600;
    const std::int64_t s = detail::seconds_of(t);
    // FILETIME counts from 1601, so an earlier instant would be negative and wrap in the unsigned
    // tick count below.
    if (s < -unix_epoch_after_1601_s) return detail::utc_fields(t);
    const auto ticks = static_cast<std::uint64_t>(s + unix_epoch_after_1601_s) * 10'000'000ULL;
    const FILETIME file_time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME wall{};
    if (!FileTimeToSystemTime(&file_time, &utc)) return detail::utc_fields(t);
    // The rules of the instant's own year: daylight-saving dates and offsets differ by year.
    TIME_ZONE_INFORMATION zone{};
    const bool have_zone = GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone);
    if (!SystemTimeToTzSpecificLocalTime(have_zone ? &zone : nullptr, &utc, &wall)) {
        return detail::utc_fields(t);
    }
    LocalDateTime local;
    local.year = wall.wYear;
    local.month = wall.wMonth;
    local.day = wall.wDay;
    local.hour = wall.wHour;
    local.minute = wall.wMinute;
    local.second = wall.wSecond;
    local.nanosecond = detail::nanoseconds_of(t);
    // The call returns no offset, so it is derived by reading the local fields as UTC: 15:00 local
    // for 12:00 UTC gives 54000 - 43200 = 10800.
    local.utc_offset_s = static_cast<int>(detail::fields_as_utc_seconds(local) - s);
    return local;
}

}  // namespace korvalin
