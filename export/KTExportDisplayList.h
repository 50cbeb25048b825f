#pragma once
// What the movie shows while a writer walks it: the place tag of every depth, merged with the moves
// since, so a frame can be drawn whole (objects persist until removed).

#include "movie/KTRenderControlTag.h"

#include <cstdint>
#include <map>

class KTExportDisplayList {
public:
    void Place(const KTRenderPlaceObject& tag) {
        auto it = m_entries.find(tag.m_depth);
        if ((tag.m_flags & KTRenderPlaceObject::kMove) && it != m_entries.end()) {
            tag.MergeInto(it->second);
        } else if (tag.m_flags & KTRenderPlaceObject::kHasCharacter) {
            KTRenderPlaceObject& entry = m_entries[tag.m_depth];
            entry = tag;
            if (!(tag.m_flags & KTRenderPlaceObject::kHasMatrix))
                entry.m_matrix = KTFixedMatrix();
        }
    }
    void Remove(int32_t depth) { m_entries.erase(depth); }
    void Clear() { m_entries.clear(); }
    // By depth, bottom first.
    const std::map<int32_t, KTRenderPlaceObject>& GetEntries() const { return m_entries; }

private:
    std::map<int32_t, KTRenderPlaceObject> m_entries;
};
