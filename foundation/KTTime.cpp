/*
 * Turns second counts into text, for points in time through strftime and for spans through a small
 * formatter of its own. The FormatById methods load a format from the string resources and pass it
 * to Format. Failures such as a null format or a missing resource give an empty string, not an
 * exception.
 */
#include "foundation/KTTime.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr size_t kBufferSize = 128;

KTString FormatBrokenDown(int64_t seconds, const char* format, bool utc) {
    if (!format)
        return KTString();
    const std::time_t t = std::time_t(seconds);
    std::tm parts{};
    if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)))
        return KTString();
    char buffer[kBufferSize];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &parts);
    // strftime returns 0 when the result does not fit, and the buffer contents are then undefined.
    if (n == 0)
        return KTString();
    return KTString(buffer, int(n));
}

} // namespace

KTString KTTimeSpan::Format(const char* format) const {
    if (!format)
        return KTString();
    std::string out;
    char part[32];
    // A span of 90061 seconds with "%D %H:%M:%S" gives "1 01:01:01". Negative spans carry the sign
    // in each nonzero part, so -61 seconds gives "-1" for both %M and %S.
    for (const char* p = format; *p && out.size() < kBufferSize - 1; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char kind = *++p;
        if (kind == '\0')
            break; // a lone % at the end
        switch (kind) {
        case 'D':
            std::snprintf(part, sizeof part, "%" PRId64, GetDays());
            break;
        case 'H':
            std::snprintf(part, sizeof part, "%02d", GetHours());
            break;
        case 'M':
            std::snprintf(part, sizeof part, "%02d", GetMinutes());
            break;
        case 'S':
            std::snprintf(part, sizeof part, "%02d", GetSeconds());
            break;
        default:
            part[0] = kind;
            part[1] = '\0';
            break;
        }
        out += part;
    }
    // The last part can overshoot the loop's limit: 126 bytes plus "05" makes 128, cut here to
    // 127.
    if (out.size() > kBufferSize - 1)
        out.resize(kBufferSize - 1);
    return KTString(out.c_str(), int(out.size()));
}

KTString KTTimeSpan::FormatById(uint32_t id) const {
    KTString format;
    if (!format.LoadString(id))
        return KTString();
    return Format(format.GetString());
}

KTTime KTTime::GetCurrentTime() {
    return KTTime(int64_t(std::time(nullptr)));
}

KTString KTTime::Format(const char* format) const {
    return FormatBrokenDown(seconds, format, false);
}

KTString KTTime::FormatUTC(const char* format) const {
    return FormatBrokenDown(seconds, format, true);
}

KTString KTTime::FormatById(uint32_t id) const {
    KTString format;
    if (!format.LoadString(id))
        return KTString();
    return Format(format.GetString());
}
