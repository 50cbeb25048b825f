#pragma once
// What the movie shows while a writer walks it: the place tag of every depth, merged with the moves
// since, so a frame can be drawn whole (objects persist until removed). A placed sprite shows what its
// own timeline has placed by that frame, as the movie's display list holds it.

#include "movie/KTColorTransform.h"
#include "movie/KTFixedMatrix.h"
#include "movie/KTRenderControlTag.h"

#include <cstdint>
#include <map>
#include <vector>

class KTRenderDefinition;
class KTRenderer;
class KTRenderShapeDef;

class KTExportDisplayList {
public:
    // One entry as a frame draws it, its place (and those of the sprites holding it) applied.
    struct Item {
        int32_t characterId = -1;
        KTFixedMatrix matrix;
        KTColorTransform colorTransform;
        bool isMask = false; // a mask: drawn only as the clip of others
        int mask = -1;       // index of the innermost mask that clips this entry (or this mask), -1 none
        int32_t depth = 0;   // in the list that placed it
        int32_t clipDepth = -1;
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
    // strictly between its depth and its clip depth in its own list, with everything they hold; where
    // masks overlap, the one placed first wins; a mask inside clipped content is clipped by the masks
    // around it. With a movie, each placed sprite is followed by what it holds at root frame frame
    // (the movie's display list is moved there when a sprite is shown).
    std::vector<Item> Layout(KTRenderer* movie = nullptr, int32_t frame = -1) const;

    // The masks that clip through mask (an item's mask), outermost first.
    static std::vector<int> MaskChain(const std::vector<Item>& items, int mask);

    // The mask's shape when it clips: the movie draws what a mask that is no shape, or has no outline,
    // would clip as if it had no mask.
    static KTRenderShapeDef* Clipping(KTRenderShapeDef* mask);

    // A definition the frame walks draw: a shape of any of the movie's shape types.
    static bool IsShape(const KTRenderDefinition* definition);
    // The movie's definition of id when it is a shape, else null.
    static KTRenderShapeDef* LookupShape(KTRenderer* movie, int32_t id);

    // Visits the drawn entries (neither masks nor refused by drawn) in order, opening the clip of each
    // mask before the first entry inside it and closing it after the last, nested as the masks are.
    template <class Drawn, class Open, class Close, class Draw>
    static void ForEachDrawn(const std::vector<Item>& items, Drawn drawn, Open open, Close close, Draw draw) {
        std::vector<int> opened;
        for (const Item& item : items) {
            if (item.isMask || !drawn(item))
                continue;
            const std::vector<int> chain = MaskChain(items, item.mask);
            size_t common = 0;
            while (common < opened.size() && common < chain.size() && opened[common] == chain[common])
                ++common;
            while (opened.size() > common) {
                close(opened.back());
                opened.pop_back();
            }
            for (size_t k = common; k < chain.size(); ++k) {
                open(chain[k]);
                opened.push_back(chain[k]);
            }
            draw(item);
        }
        while (!opened.empty()) {
            close(opened.back());
            opened.pop_back();
        }
    }

    // A writer's frame: the layout at the movie's frame, then ForEachDrawn over the entries that
    // shapeOf(characterId) answers a shape for. Only masks that clip (Clipping) are opened, as
    // open(index, mask, clip shape), and closed, as close(); each entry is drawn as draw(item, shape).
    template <class ShapeOf, class Open, class Close, class Draw>
    void ForEachDrawnShape(KTRenderer* movie, int32_t frame, ShapeOf shapeOf, Open open, Close close,
                           Draw draw) const {
        const std::vector<Item> items = Layout(movie, frame);
        ForEachDrawn(
            items, [&](const Item& item) { return shapeOf(item.characterId) != nullptr; },
            [&](int mask) {
                const Item& m = items[size_t(mask)];
                if (KTRenderShapeDef* clip = Clipping(shapeOf(m.characterId)))
                    open(mask, m, *clip);
            },
            [&](int mask) {
                if (Clipping(shapeOf(items[size_t(mask)].characterId)))
                    close();
            },
            [&](const Item& item) { draw(item, *shapeOf(item.characterId)); });
    }
    // The same over the movie's shapes (LookupShape).
    template <class Open, class Close, class Draw>
    void ForEachDrawnShape(KTRenderer* movie, int32_t frame, Open open, Close close, Draw draw) const {
        ForEachDrawnShape(
            movie, frame, [movie](int32_t id) { return LookupShape(movie, id); }, open, close, draw);
    }

private:
    std::map<int32_t, KTRenderPlaceObject> m_entries;
    std::map<int32_t, uint64_t> m_serials; // placement order of each depth's object
    uint64_t m_nextSerial = 1;
};
