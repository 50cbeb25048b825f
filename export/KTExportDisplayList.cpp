/*
 * Flattens the objects placed on a movie's root into one list ready for drawing. Layout turns each
 * stored place into a Node, moves the movie to the wanted frame when a placed sprite needs its
 * content, and hands the nodes to Walk, which sorts a list, assigns its masks and recurses into
 * children. Masks are named by index into the finished list, so its order must not change
 * afterwards; MaskChain follows those indices outward.
 */
#include "export/KTExportDisplayList.h"

#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderDisplayList.h"
#include "movie/KTRenderer.h"

#include <algorithm>

namespace {

// The movie stacks the depths of one list by their low 16 bits.
int32_t StackKey(int32_t depth) {
    // The shift drops the high half and leaves bit 15 as the sign: depth 65537 ties with depth 1,
    // and 32768 sorts below 0.
    return int32_t(uint32_t(depth) << 16);
}

// One entry of a list being laid out: the writer's own root list, or a sprite's children in the movie.
struct Node {
    int32_t depth, clipDepth, characterId;
    uint64_t serial; // placement order within the list
    const KTFixedMatrix* matrix;
    const KTColorTransform* colorTransform;
    const std::vector<KTRenderDisplayEntry*>* children; // what a sprite holds; null for none
};

std::vector<Node> ChildNodes(const std::vector<KTRenderDisplayEntry*>& children) {
    std::vector<Node> nodes;
    nodes.reserve(children.size());
    // The nodes borrow matrices and child lists from the movie's entries, so the movie must not
    // change while they are in use.
    for (const KTRenderDisplayEntry* e : children)
        nodes.push_back({e->m_placement.m_depth, e->m_placement.m_clipDepth,
                         e->m_definition ? e->m_definition->m_id : e->m_placement.m_characterId, e->m_serial,
                         &e->m_matrix, &e->m_colorTransform,
                         e->m_children.empty() ? nullptr : &e->m_children});
    return nodes;
}

// The list in stacking order, each sprite's content after it; outer is the mask clipping the list.
void Walk(std::vector<Node> nodes, int outer, std::vector<KTExportDisplayList::Item>& items,
          std::vector<uint64_t>& serials) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Node& a, const Node& b) { return StackKey(a.depth) < StackKey(b.depth); });
    std::vector<int> masks; // this list's masks, by placement order
    for (const Node& n : nodes) {
        KTExportDisplayList::Item item;
        item.characterId = n.characterId;
        item.matrix = *n.matrix;
        item.colorTransform = *n.colorTransform;
        item.depth = n.depth;
        item.clipDepth = n.clipDepth;
        item.isMask = n.clipDepth >= 0;
        item.mask = outer;
        const int index = int(items.size());
        if (item.isMask) {
            // Goes before the first mask with a later serial, so the search below meets the
            // earliest placed first. Serials are compared only within one list, since root and
            // child serials come from different sources.
            auto at = std::find_if(masks.begin(), masks.end(),
                                   [&](int m) { return serials[size_t(m)] > n.serial; });
            masks.insert(at, index);
        } else {
            for (int m : masks) {
                const KTExportDisplayList::Item& mask = items[size_t(m)];
                // Both bounds are exclusive: a mask at depth 2 with clip depth 5 covers depths 3
                // and 4. An entry that no mask here covers keeps outer.
                if (mask.depth < n.depth && n.depth < mask.clipDepth) {
                    item.mask = m;
                    break;
                }
            }
        }
        const int inner = item.mask;
        items.push_back(item);
        serials.push_back(n.serial);
        if (n.children)
            Walk(ChildNodes(*n.children), inner, items, serials);
    }
}

} // namespace

std::vector<KTExportDisplayList::Item> KTExportDisplayList::Layout(KTRenderer* movie, int32_t frame) const {
    bool moved = false;
    std::vector<Node> nodes;
    nodes.reserve(m_entries.size());
    for (const auto& [depth, place] : m_entries) {
        auto serial = m_serials.find(depth);
        Node n{depth,
               place.m_clipDepth,
               place.m_characterId,
               serial == m_serials.end() ? 0 : serial->second,
               &place.m_matrix,
               &place.m_colorTransform,
               nullptr};
        KTRenderDefinition* def = movie ? movie->GetDictionary().Lookup(place.m_characterId) : nullptr;
        if (def && def->m_type == KTRenderDefinition::kSprite && frame >= 0) {
            // One move is enough, and a second could invalidate child lists already borrowed by
            // earlier nodes.
            if (!moved) {
                movie->RenderFrame(frame, false);
                moved = true;
            }
            // The movie may hold another object at this depth, so children are taken only when the
            // definition matches.
            const KTRenderDisplayEntry* entry = movie->GetDisplayList().Find(depth);
            if (entry && entry->m_definition == def && !entry->m_children.empty())
                n.children = &entry->m_children;
        }
        nodes.push_back(n);
    }
    std::vector<Item> items;
    items.reserve(nodes.size());
    std::vector<uint64_t> serials;
    Walk(std::move(nodes), -1, items, serials);
    return items;
}

std::vector<int> KTExportDisplayList::MaskChain(const std::vector<Item>& items, int mask) {
    std::vector<int> chain;
    // The size bound ends the loop even if the links formed a cycle. With items[5].mask = 2 and
    // items[2].mask = -1, mask 5 gives {5, 2}, reversed to {2, 5}.
    for (int m = mask; m >= 0 && size_t(m) < items.size() && chain.size() < items.size();
         m = items[size_t(m)].mask)
        chain.push_back(m);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

KTRenderShapeDef* KTExportDisplayList::Clipping(KTRenderShapeDef* mask) {
    return mask && mask->m_points.GetCount() > 0 ? mask : nullptr;
}

bool KTExportDisplayList::IsShape(const KTRenderDefinition* definition) {
    return definition && (definition->m_type == KTRenderDefinition::kShape || definition->m_type == 22 ||
                          definition->m_type == 32);
}

KTRenderShapeDef* KTExportDisplayList::LookupShape(KTRenderer* movie, int32_t id) {
    // Unlike in Layout, movie must not be null here. The type test is what permits the cast.
    KTRenderDefinition* definition = movie->GetDictionary().Lookup(id);
    return IsShape(definition) ? static_cast<KTRenderShapeDef*>(definition) : nullptr;
}
