#pragma once
// What the movie shows while a writer walks it: the place tag of every depth, merged with the moves
// since, so a frame can be drawn whole (objects persist until removed).

#include "movie/KTRenderControlTag.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

class KTExportDisplayList {
public:
    // One entry as a frame draws it.
    struct Item {
        const KTRenderPlaceObject* place;
        bool isMask; // a mask: drawn only as the clip of others
        int mask;    // index of the mask item that clips this entry, -1 none
    };

    void Place(const KTRenderPlaceObject& tag) {
        auto it = m_entries.find(tag.m_depth);
        if ((tag.m_flags & KTRenderPlaceObject::kMove) && it != m_entries.end()) {
            tag.MergeInto(it->second);
        } else if (tag.m_flags & KTRenderPlaceObject::kHasCharacter) {
            KTRenderPlaceObject& entry = m_entries[tag.m_depth];
            entry = tag;
            if (!(tag.m_flags & KTRenderPlaceObject::kHasMatrix))
                entry.m_matrix = KTFixedMatrix();
            if (!(tag.m_flags & KTRenderPlaceObject::kHasColorTransform))
                entry.m_colorTransform.SetIdentity();
            if (!(tag.m_flags & KTRenderPlaceObject::kHasClipDepth))
                entry.m_clipDepth = -1;
            m_serials[tag.m_depth] = m_nextSerial++;
        }
    }
    void Remove(int32_t depth) { m_entries.erase(depth), m_serials.erase(depth); }
    void Clear() { m_entries.clear(), m_serials.clear(); }
    // By depth, bottom first.
    const std::map<int32_t, KTRenderPlaceObject>& GetEntries() const { return m_entries; }

    // The entries in the movie's stacking order with their masks: a mask clips the entries at depths
    // strictly between its depth and its clip depth; where masks overlap, the one placed first wins.
    std::vector<Item> Layout() const {
        std::vector<std::pair<int32_t, const KTRenderPlaceObject*>> sorted;
        sorted.reserve(m_entries.size());
        for (const auto& [depth, place] : m_entries)
            sorted.emplace_back(depth, &place);
        // The movie stacks by the depth's low 16 bits.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return int32_t(uint32_t(a.first) << 16) < int32_t(uint32_t(b.first) << 16);
        });
        std::vector<Item> items;
        items.reserve(sorted.size());
        std::vector<int> masks; // by placement order
        for (const auto& [depth, place] : sorted) {
            Item item{place, place->m_clipDepth >= 0, -1};
            if (item.isMask) {
                const uint64_t serial = Serial(depth);
                auto at = std::find_if(masks.begin(), masks.end(), [&](int m) {
                    return Serial(items[size_t(m)].place->m_depth) > serial;
                });
                masks.insert(at, int(items.size()));
            } else {
                for (int m : masks) {
                    const KTRenderPlaceObject& p = *items[size_t(m)].place;
                    if (p.m_depth < depth && depth < p.m_clipDepth) {
                        item.mask = m;
                        break;
                    }
                }
            }
            items.push_back(item);
        }
        return items;
    }

private:
    uint64_t Serial(int32_t depth) const {
        auto it = m_serials.find(depth);
        return it == m_serials.end() ? 0 : it->second;
    }

    std::map<int32_t, KTRenderPlaceObject> m_entries;
    std::map<int32_t, uint64_t> m_serials; // placement order of each depth's object
    uint64_t m_nextSerial = 1;
};
