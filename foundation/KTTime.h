#pragma once
// KTTime: a point in time as a 64-bit count of seconds since 1970-01-01 00:00 UTC, with local-time
// formatting. KTTimeSpan: a signed 64-bit number of seconds with day, hour, minute and second parts.

#include <compare>
#include <cstdint>

#include "foundation/KTString.h"

class KTTimeSpan {
public:
    int64_t seconds = 0;

    constexpr KTTimeSpan() = default;
    constexpr explicit KTTimeSpan(int64_t s) : seconds(s) {}

    // Truncating divisions: a span of -61 seconds has minutes -1 and seconds -1.
    int64_t GetDays() const { return seconds / 86400; }
    int64_t GetTotalHours() const { return seconds / 3600; }
    int64_t GetTotalMinutes() const { return seconds / 60; }
    int64_t GetTotalSeconds() const { return seconds; }
    int32_t GetHours() const { return int32_t(GetTotalHours() - GetDays() * 24); }
    int32_t GetMinutes() const { return int32_t(GetTotalMinutes() - GetTotalHours() * 60); }
    int32_t GetSeconds() const { return int32_t(seconds - GetTotalMinutes() * 60); }

    // %D days, %H hours, %M minutes and %S seconds within their unit (two digits); % before any
    // other character gives that character. At most 127 characters.
    KTString Format(const char* format) const;
    // The format loaded from the string resources.
    KTString FormatById(uint32_t id) const;

    auto operator<=>(const KTTimeSpan&) const = default;
};

class KTTime {
public:
    int64_t seconds = 0;

    constexpr KTTime() = default;
    constexpr explicit KTTime(int64_t s) : seconds(s) {}

    static KTTime GetCurrentTime();
    int64_t GetTime() const { return seconds; }

    // strftime over the local-time breakdown into 128 characters; empty when the breakdown or the
    // formatting fails.
    KTString Format(const char* format) const;
    KTString FormatById(uint32_t id) const;
    // The same over the UTC breakdown.
    KTString FormatUTC(const char* format) const;

    KTTimeSpan operator-(const KTTime& other) const { return KTTimeSpan(seconds - other.seconds); }
    KTTime operator+(const KTTimeSpan& span) const { return KTTime(seconds + span.seconds); }
    auto operator<=>(const KTTime&) const = default;
};
