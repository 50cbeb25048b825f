/*
 * Collects message lines without immediate repeats and joins them into newline-ended text, cut to
 * a count or thinned by kind.
 */
#include "export/KTFilterMessages.h"

#include <string>
#include <vector>

// Only neighbours are compared, so A, B, A keeps all three lines.
void AddFilterMessage(KTStringList& lines, const KTString& text) {
    if (lines.GetCount() == 0 || lines.GetTail() != text)
        lines.AddTail(text);
}

KTString JoinFilterMessages(const KTStringList& lines, int limit) {
    std::string text;
    int n = 0;
    for (KTPosition pos = lines.GetHeadPosition(); pos;) {
        const KTString& line = lines.GetNext(pos);
        // A limit of 0 gives empty text; a negative one skips the count.
        if (limit >= 0 && n++ >= limit)
            break;
        text += line.GetString();
        text += '\n';
    }
    return KTString(text.c_str());
}

KTString JoinFilterWarnings(const KTStringList& lines, bool all, std::initializer_list<const char*> kinds) {
    std::vector<bool> seen(kinds.size(), false);
    std::string text;
    for (KTPosition pos = lines.GetHeadPosition(); pos;) {
        const std::string line = lines.GetNext(pos).GetString();
        bool skip = false;
        size_t k = 0;
        for (const char* kind : kinds) {
            // Searching back from position 0 can match only there, which makes this a prefix test.
            if (!all && line.rfind(kind, 0) == 0) {
                skip = seen[k];
                seen[k] = true;
            }
            ++k;
        }
        if (!skip)
            text += line + '\n';
    }
    return KTString(text.c_str());
}
