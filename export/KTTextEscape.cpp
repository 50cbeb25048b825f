/*
 * Makes outside text fit for XML, JavaScript, URLs, PostScript and comment lines, and formats
 * printf-style text. The escapers each build a new string in one pass over the input. Only
 * EscapeXml decodes UTF-8, through NextCodePoint; the others work byte by byte, so a multi-byte
 * character is escaped or replaced as separate bytes, or copied through unchanged.
 */
#include "export/KTTextEscape.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

// The code point of the UTF-8 sequence at i (i moves past it); a byte that starts no valid sequence is
// taken as Latin-1.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t b = byte(i);
    int length = 0;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4, cp = b & 0x07;
    // The lead byte gives the length and the top bits; each following byte adds six. C3 A9 starts
    // with 3 and yields (3 << 6) | 0x29 = 0xE9. A sequence cut off by the end of the text is not
    // read.
    if (length && i + size_t(length) <= s.size()) {
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const uint8_t c = byte(i + size_t(k));
            if ((c & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong forms, which spell a small code point with too many bytes, as well as
        // surrogates and values past 0x10FFFF.
        const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            i += size_t(length);
            return cp;
        }
    }
    // Only one byte is consumed on failure, so decoding resumes at the very next byte and a valid
    // character after a stray one is kept.
    ++i;
    return b;
}

} // namespace

std::string EscapeXml(const std::string& text, bool keepUtf8) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        // These bytes are copied without a validity check; the decoder below then sees ASCII only.
        if (keepUtf8 && uint8_t(text[i]) >= 0x80) {
            out += text[i++];
            continue;
        }
        const uint32_t c = NextCodePoint(text, i);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Tab and newline fall here too, so the result is a single line.
            if (c < 0x20 || c == 0x7F) {
                out += '?';
            } else if (c >= 0x80) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "&#x%X;", unsigned(c));
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string EscapeJs(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (unsigned char c : text) {
        // Hex escapes for the angle brackets keep a "</script>" in the text from ending the
        // element. Bytes from 0x80 up pass unchanged.
        if (c < 0x20 || c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string EscapeUrl(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // The slash is not in the plain set: "a/b c" becomes "a%2Fb%20c" and stays one segment.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

std::string EscapePostScript(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (unsigned char c : text) {
        if (c == '\\' || c == '(' || c == ')' || c < 0x20 || c >= 0x7F) {
            char buffer[8];
            // Always three octal digits, so that a digit following in the text is not read as part
            // of the escape: "(1" gives "\0501".
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string CommentSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A line break becomes "?" as well, so the text cannot run out of its comment line.
    for (unsigned char c : text)
        out += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    return out;
}

std::string WithCrLf(const std::string& text) {
    // Counting first makes the reservation exact. The input should hold bare "\n", as an existing
    // "\r\n" would become "\r\r\n".
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    std::string out;
    out.reserve(text.size() + lines);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it runs on a copy and the original is left
    // for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    // The size includes the terminating zero, which lands on the string's own terminator.
    if (n > 0)
        std::vsnprintf(out.data(), size_t(n) + 1, format, args);
    va_end(args);
    return out;
}
