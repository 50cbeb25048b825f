#pragma once
// Text helpers of the export writers: escaping of outside text (file names, paths) for the languages
// they produce, and printf-style formatting into a string.

#include <string>

// XML and HTML text and attribute values: the markup characters as entities, every non-ASCII
// character (UTF-8; a stray byte counts as Latin-1) as a numeric reference, so the text is right
// under any declared encoding; control characters, which XML cannot hold, become "?". With keepUtf8
// (a UTF-8 page) non-ASCII text stays as it is.
std::string EscapeXml(const std::string& text, bool keepUtf8 = false);
// The inside of a JavaScript string literal that may stand in an HTML script element.
std::string EscapeJs(const std::string& text);
// A file name as one URL path segment.
std::string EscapeUrl(const std::string& text);
// The inside of a PostScript string literal "(...)": backslash, parentheses and every byte outside
// printable ASCII as octal escapes.
std::string EscapePostScript(const std::string& text);
// Text for a DSC comment line: printable ASCII only, others as "?".
std::string CommentSafe(const std::string& text);
// Every "\n" as "\r\n".
std::string WithCrLf(const std::string& text);
// The printf-style text, sized exactly (an encoding error gives an empty text).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
