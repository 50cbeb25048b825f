// KTString formatting, resource texts and the resource-module list.

#include "foundation/KTString.h"

#include "platform/ResourceModule.h"
#include "platform/TextConvert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Appends one printf conversion of a single value, never cut.
template <class... Args> void AppendPrintf(std::string& out, const std::string& fmtText, Args... args) {
    // Formats into a stack buffer first and makes a second pass only for long results. n excludes
    // the NUL, so 255 bytes still fit in local while 256 do not. fmtText must hold exactly one
    // conversion that matches the argument passed.
    char local[256];
    const int n = std::snprintf(local, sizeof local, fmtText.c_str(), args...);
    // A conversion that snprintf rejects adds nothing to the output.
    if (n < 0)
        return;
    if (size_t(n) < sizeof local) {
        out.append(local, size_t(n));
        return;
    }
    const size_t at = out.size();
    // The extra byte is for the NUL that snprintf writes; the last resize drops it again.
    out.resize(at + size_t(n) + 1);
    std::snprintf(&out[at], size_t(n) + 1, fmtText.c_str(), args...);
    out.resize(at + size_t(n));
}

// A text item padded to width, cut to precision bytes (at a whole character).
void AppendText(std::string& out, std::string_view text, bool leftAlign, int width, int precision) {
    // Precision is applied before width, and both count bytes, not characters. With "aéb" (4
    // bytes) and precision 2, 'a' takes n to 1 and the two-byte é would reach 3, so only "a"
    // stays; width 4 then adds three spaces. A negative precision means no limit.
    if (precision >= 0 && text.size() > size_t(precision)) {
        size_t n = 0;
        while (n < text.size()) {
            size_t step = size_t(platform::Utf8SequenceLength(static_cast<unsigned char>(text[n])));
            if (n + step > size_t(precision))
                break;
            n += step;
        }
        text = text.substr(0, n);
    }
    const size_t pad = width > 0 && size_t(width) > text.size() ? size_t(width) - text.size() : 0;
    if (!leftAlign)
        out.append(pad, ' ');
    out.append(text);
    if (leftAlign)
        out.append(pad, ' ');
}

bool IsConversion(char c) {
    // strchr also finds the terminating NUL, so without the first test the end of the format would
    // pass as a conversion letter.
    return c != 0 && std::strchr("diouxXcCsSpneEfFgGaA", c) != nullptr;
}

// Walks the format once: plain runs are copied, and each % item is parsed into flags, width,
// precision and size, then rebuilt for AppendPrintf or handed to AppendText. Every argument must
// be read with the type its size letters select, or all later ones are misread. args is used up,
// so a caller that still needs its list has to pass a copy.
std::string FormatToString(const char* format, va_list args) {
    std::string out;
    if (!format)
        return out;
    out.reserve(std::strlen(format) + 32);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t n = next ? size_t(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        // Only an immediately following % gives a literal percent sign.
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string flags;
        while (*p && std::strchr(" +-0#", *p))
            flags += *p++;
        int width = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            ++p;
            // A negative star width means left alignment: -8 becomes the flag '-' and width 8.
            if (width < 0) {
                flags += '-';
                width = -width;
            }
        } else if (*p >= '0' && *p <= '9') {
            // The cap of 1 << 20 is applied after each digit, so a long run of digits cannot
            // overflow the int.
            width = 0;
            while (*p >= '0' && *p <= '9')
                width = std::min(width * 10 + (*p++ - '0'), 1 << 20);
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            // A dot without digits means precision 0, so "%.s" gives an empty text.
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
                // A negative star precision counts as none given.
                if (precision < 0)
                    precision = -1;
            } else {
                while (*p >= '0' && *p <= '9')
                    precision = std::min(precision * 10 + (*p++ - '0'), 1 << 20);
            }
        }
        // Size letters.
        enum Size { none, hh, h, l, ll, z, j, t } size = none;
        for (;;) {
            // These letters are skipped as prefixes only when a conversion letter follows; size
            // stays as it was, so "%Ls" reads a narrow string. A plain "%F" followed by a space
            // falls through to the break and is the conversion itself.
            if ((*p == 'F' || *p == 'N' || *p == 'L') && IsConversion(p[1])) {
                ++p;
            } else if (*p == 'h') {
                size = size == h ? hh : h;
                ++p;
            } else if (*p == 'l') {
                size = size == l ? ll : l;
                ++p;
            } else if (*p == 'z' || *p == 'j' || *p == 't') {
                size = *p == 'z' ? z : *p == 'j' ? j : t;
                ++p;
            } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
                size = ll;
                p += 3;
            } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
                size = none;
                p += 3;
            } else if (p[0] == 'I' && IsConversion(p[1])) {
                size = z;
                ++p;
            } else {
                break;
            }
        }
        const char conv = *p;
        // In "%5y" this appends "%5", and the next round copies 'y' as plain text. A % at the very
        // end is kept the same way. Arguments already read for a star stay consumed.
        if (!IsConversion(conv)) {
            // Not a conversion: keep the text as it stands.
            out.append(start, size_t(p - start));
            continue;
        }
        ++p;
        const bool leftAlign = flags.find('-') != std::string::npos;
        // The rebuilt item carries star values as digits, so snprintf never looks for an extra
        // argument.
        std::string fmtText = "%" + flags;
        if (width >= 0)
            fmtText += std::to_string(width);
        // Text items leave precision out here because AppendText does the cutting, or for
        // characters ignores it.
        if (precision >= 0 && conv != 'c' && conv != 'C' && conv != 's' && conv != 'S')
            fmtText += "." + std::to_string(precision);
        switch (conv) {
        case 'd':
        case 'i':
            switch (size) {
            case l:
                AppendPrintf(out, fmtText + "ld", va_arg(args, long));
                break;
            case ll:
                AppendPrintf(out, fmtText + "lld", va_arg(args, long long));
                break;
            case z:
                AppendPrintf(out, fmtText + "zd", va_arg(args, ptrdiff_t));
                break;
            case j:
                AppendPrintf(out, fmtText + "jd", va_arg(args, intmax_t));
                break;
            case t:
                AppendPrintf(out, fmtText + "td", va_arg(args, ptrdiff_t));
                break;
            // Variadic calls promote short and char to int, so int is what must be read; the h or
            // hh in the rebuilt item makes snprintf narrow it, and %hd of 65537 prints 1.
            case h:
                AppendPrintf(out, fmtText + "hd", va_arg(args, int));
                break;
            case hh:
                AppendPrintf(out, fmtText + "hhd", va_arg(args, int));
                break;
            default:
                AppendPrintf(out, fmtText + "d", va_arg(args, int));
                break;
            }
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const std::string c(1, conv);
            switch (size) {
            case l:
                AppendPrintf(out, fmtText + "l" + c, va_arg(args, unsigned long));
                break;
            case ll:
                AppendPrintf(out, fmtText + "ll" + c, va_arg(args, unsigned long long));
                break;
            case z:
                AppendPrintf(out, fmtText + "z" + c, va_arg(args, size_t));
                break;
            case j:
                AppendPrintf(out, fmtText + "j" + c, va_arg(args, uintmax_t));
                break;
            case t:
                AppendPrintf(out, fmtText + "t" + c, va_arg(args, size_t));
                break;
            case h:
                AppendPrintf(out, fmtText + "h" + c, va_arg(args, unsigned));
                break;
            case hh:
                AppendPrintf(out, fmtText + "hh" + c, va_arg(args, unsigned));
                break;
            default:
                AppendPrintf(out, fmtText + c, va_arg(args, unsigned));
                break;
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            AppendPrintf(out, fmtText + conv, va_arg(args, double));
            break;
        case 'p':
            AppendPrintf(out, fmtText + "p", va_arg(args, void*));
            break;
        // The pointer is still read, so that the conversions after it get their own arguments.
        case 'n':
            (void)va_arg(args, void*);
            break; // stores nothing
        case 'c':
        case 'C': {
            // Capital C and S are wide unless h is given; small c and s are narrow unless l is
            // given.
            const bool wide = conv == 'C' ? size != h : size == l;
            const int value = va_arg(args, int);
            std::string text;
            if (wide) {
                const char16_t unit[2] = {char16_t(value), 0};
                text = platform::Utf16ToUtf8(unit);
                // A zero unit is an empty UTF-16 string and would convert to nothing, so the NUL
                // is put in by hand. FormatV later ends the text there.
                if (value == 0)
                    text.assign(1, '\0');
            } else {
                text.assign(1, char(value));
            }
            AppendText(out, text, leftAlign, width, -1);
            break;
        }
        case 's':
        case 'S': {
            const bool wide = conv == 'S' ? size != h : size == l;
            std::string text;
            if (wide) {
                // Wide text is read as UTF-16 units, not as wchar_t, which has four bytes on
                // Linux. A null pointer prints "(null)" in both branches, subject to width and
                // precision like other text.
                const auto* value = va_arg(args, const char16_t*);
                text = value ? platform::Utf16ToUtf8(value) : "(null)";
            } else {
                const char* value = va_arg(args, const char*);
                text = value ? value : "(null)";
            }
            AppendText(out, text, leftAlign, width, precision);
            break;
        }
        }
    }
    return out;
}

// The resource-module list (newest first) and the program's own module.
std::vector<KTModuleHandle>& ModuleList() {
    // Being local to the function, the list is built on first use, so static initialisers in other
    // source files can already register modules.
    static std::vector<KTModuleHandle> list;
    return list;
}
// Fallback of LoadResourceString and FindResourceModule when no listed module matches; null until
// SetAppInstance is called.
KTModuleHandle g_appInstance = nullptr;

} // namespace

// The whole text is built before GetBuffer touches this string, so an argument may point into the
// string's own old contents. Working on a copy of args leaves the caller's list as it was.
void KTString::FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const std::string text = FormatToString(format, copy);
    va_end(copy);
    // Up to the first NUL, as a %c of 0 ends the text.
    const size_t length = strnlen(text.data(), text.size());
    // Lengths are passed on as int, so a text close to the int limit is refused before the cast.
    if (length > size_t(INT32_MAX) - 64)
        throw std::bad_alloc();
    char* buffer = GetBuffer(int(length));
    if (length > 0)
        std::memcpy(buffer, text.data(), length);
    ReleaseBuffer(int(length));
}

void KTString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void KTString::FormatById(uint32_t id, ...) {
    // The template goes into a separate string, which leaves this one intact while its text may
    // still be among the arguments. An id that cannot be loaded gives an empty format and so an
    // empty result.
    KTString format;
    format.LoadString(id);
    va_list args;
    va_start(args, id);
    FormatV(format.GetString(), args);
    va_end(args);
}

// Retries with 256 more bytes until the text surely was not cut. In the first round a cut text has
// 252 to 255 bytes, because at most three are dropped to end on a whole character. So 251 is
// accepted and 252 is tried again with 512, even if it was complete. A missing text has length 0,
// ends the loop at once and leaves this string empty.
bool KTString::LoadString(uint32_t id) {
    int size = 256;
    for (;;) {
        char* buffer = GetBuffer(size - 1);
        const int length = LoadResourceString(id, buffer, size);
        // A full buffer may hold a cut text; a cut never drops more than one UTF-8 character.
        if (size - length > 4) {
            ReleaseBuffer(length);
            break;
        }
        size += 256;
    }
    FreeExtra();
    return !IsEmpty();
}

void SetAppInstance(KTModuleHandle module) {
    g_appInstance = module;
}
KTModuleHandle GetAppInstance() {
    return g_appInstance;
}

void AddResourceModule(KTModuleHandle module) {
    if (!module)
        return;
    auto& list = ModuleList();
    // New modules go to the front and so win over earlier ones. Adding a module again does not
    // move it.
    if (std::find(list.begin(), list.end(), module) == list.end())
        list.insert(list.begin(), module);
}

void RemoveResourceModule(KTModuleHandle module) {
    auto& list = ModuleList();
    // A module that is not in the list is ignored.
    list.erase(std::remove(list.begin(), list.end(), module), list.end());
}

// The first listed module that holds the string's block decides alone: if it lacks the text
// itself, neither later modules nor the program's module are asked. Returns the bytes written
// without the NUL, and 0 with an empty buffer when there is no text.
int LoadResourceString(uint32_t id, char* buffer, int maximum) {
    if (!buffer || maximum <= 0)
        return 0;
    buffer[0] = 0;
    KTModuleHandle module = nullptr;
    for (KTModuleHandle m : ModuleList()) {
        if (m->HoldsStringBlock(id)) {
            module = m;
            break;
        }
    }
    if (!module)
        module = g_appInstance;
    const char* text = module ? module->FindString(id) : nullptr;
    if (!text)
        return 0;
    const std::string_view view(text);
    // One byte is kept for the NUL. With maximum 5, "abcé" (5 bytes) has n = 4; the two-byte é
    // would end at 5, so the text is cut to "abc".
    size_t n = std::min(view.size(), size_t(maximum) - 1);
    if (n < view.size()) {
        // Cut at a whole character.
        size_t i = 0;
        while (i < view.size()) {
            const size_t step = size_t(platform::Utf8SequenceLength(static_cast<unsigned char>(view[i])));
            if (i + step > n)
                break;
            i += step;
        }
        n = i;
    }
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return int(n);
}

KTModuleHandle FindResourceModule(const char* name, const char* type) {
    if (name && type) {
        for (KTModuleHandle m : ModuleList()) {
            if (m->FindResource(name, type))
                return m;
        }
    }
    // Also the answer when nothing was found, so a result does not prove that the module holds the
    // resource.
    return g_appInstance;
}
