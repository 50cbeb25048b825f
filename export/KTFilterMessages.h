#pragma once
// The error and warning lines that the scene filters writing files (3DS, Papervision3D) collect and
// hand back to the caller as text.

#include <initializer_list>

#include "foundation/KTString.h"
#include "foundation/KTStringList.h"

// Appends the line unless it equals the list's last line.
void AddFilterMessage(KTStringList& lines, const KTString& text);
// The lines, each ended by "\n"; the first `limit` of them (all when limit is negative).
KTString JoinFilterMessages(const KTStringList& lines, int limit);
// The lines, each ended by "\n"; unless all are asked for, a line that begins with one of the kinds is
// kept only the first time its kind occurs.
KTString JoinFilterWarnings(const KTStringList& lines, bool all, std::initializer_list<const char*> kinds);
