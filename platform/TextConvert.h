#pragma once
// Text conversions of the platform layer. Narrow text is UTF-8; wide text is UTF-16 in char16_t.
// Stored narrow bytes that are not valid UTF-8 are read as Windows-1252.

#include <string>
#include <string_view>

namespace platform {

// True when the bytes form well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Strict UTF-8 -> UTF-16; each ill-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Windows-1252 -> UTF-8 / UTF-16 (the five unassigned bytes map to the C1 controls of the same value).
std::string Cp1252ToUtf8(std::string_view text);
std::u16string Cp1252ToUtf16(std::string_view text);

// A stored narrow text: UTF-8 when it is valid UTF-8, otherwise Windows-1252.
std::u16string NarrowToUtf16(std::string_view text);
std::string NarrowToUtf8(std::string_view text);

// Length in bytes of the UTF-8 sequence that starts with lead byte c (1 for a stray byte).
int Utf8SequenceLength(unsigned char c);

} // namespace platform
