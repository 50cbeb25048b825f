/*
 * Keeps the placed instances of a movie as a tree of entries, advances their frames and draws the
 * part that changed. Each entry sits in one linked list in placement order, which Advance walks,
 * and also in its parent's list of children or the root list, which tags address by depth.
 * Placing, changing and removing widen m_changed by the affected bounds, and Draw turns that
 * rectangle into the clip area, then clears it. The stepped marks that Advance leaves are cleared
 * by Step or Draw, so one of these has to come between two Advances. Entries live in node blocks
 * that may go when a node is freed, so m_generation and the serial numbers tell whether a kept
 * node pointer still means the same entry.
 */
#include "movie/KTRenderDisplayList.h"

#include "foundation/KTLinkedNodes.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// The stacking of depths within one list: the rasteriser's layer key of the depth (depth × 65536 in 32
// bits), so that the root's list keeps the movie background (depth 32768) below everything.
int32_t StackKey(int32_t depth) {
    // Depth 32767 gives 0x7FFF0000, the topmost key, while 32768 gives 0x80000000, the most
    // negative. The shift is done unsigned so that no signed value overflows; depths 65536 apart
    // share a key.
    return int32_t(uint32_t(depth) << 16);
}

// Keeps the order of the remaining entries, since the lists stand in placement order. An entry
// that is not in the list changes nothing.
void Erase(std::vector<KTRenderDisplayEntry*>& list, const KTRenderDisplayEntry* entry) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == entry) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            return;
        }
}

} // namespace

KTRenderDisplayList::Node* KTRenderDisplayList::NewNode() {
    Node* n = KTTakeFreeNode(m_free, m_blocks, m_blockSize);
    n->m_next = n->m_previous = nullptr;
    n->m_entry = KTRenderDisplayEntry();
    // The back pointer lets RemoveEntry get from an entry to the node it must free.
    n->m_entry.m_node = n;
    return n;
}

void KTRenderDisplayList::FreeNode(Node* node) {
    KTUnlinkNode(node, m_head, m_tail);
    // Resetting the entry also sets its serial to 0, a number no placed entry has because
    // m_nextSerial starts at 1. Advance relies on this to notice that the entry is gone.
    node->m_entry = KTRenderDisplayEntry();
    if (KTReleaseNode(node, m_free, m_blocks, m_count))
        ++m_generation;
}

void KTRenderDisplayList::RemoveAll() {
    // The blocks are about to go, so node pointers held by a running Advance must count as stale.
    // m_nextSerial is not reset here, which keeps serials from being given twice.
    ++m_generation;
    m_head = m_tail = m_free = nullptr;
    m_count = 0;
    m_blocks.clear();
    m_top.clear();
}

KTRenderDisplayEntry* KTRenderDisplayList::Find(int32_t depth, const KTRenderDisplayEntry* parent) const {
    for (KTRenderDisplayEntry* e : parent ? parent->m_children : m_top)
        if (e->m_placement.m_depth == depth)
            return e;
    return nullptr;
}

void KTRenderDisplayList::Grow(const KTIntRect& r) {
    KTIntRect u;
    u.Union(m_changed, r);
    m_changed = u;
}

// Matrix, colour transform and bounds from the placements of the entry and its parents.
void KTRenderDisplayList::Update(KTRenderDisplayEntry& entry) {
    // The entry's own matrix is applied first, then each parent's outwards to the root. Only
    // placements are read, never a parent's accumulated matrix, so the result does not depend on
    // parents having been updated before.
    entry.m_matrix.SetIdentity();
    std::vector<KTRenderDisplayEntry*> chain;
    for (KTRenderDisplayEntry* e = &entry; e; e = e->m_parent) {
        entry.m_matrix.Concat(e->m_placement.m_matrix);
        chain.push_back(e);
    }
    entry.m_colorTransform.SetIdentity();
    // Colour transforms are concatenated the other way round, from the root down to the entry,
    // hence the chain collected above.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const KTColorTransform& cx = (*it)->m_placement.m_colorTransform;
        if (!cx.IsIdentity())
            entry.m_colorTransform.Concat(cx);
    }
    // Draw reads this flag to decide whether a colour transform is passed on at all.
    entry.m_colorTransform.UpdateIdentityFlag();
    const KTRenderDefinition* def = entry.m_definition;
    if (!def || def->m_bounds.IsUnset())
        entry.m_bounds = KTIntRect::Unset();
    else
        entry.m_bounds = entry.m_matrix.TransformRect(def->m_bounds);
}

void KTRenderDisplayList::UpdateTree(KTRenderDisplayEntry& entry) {
    // The area the entry covered before must be repainted as well as the one it covers now, so the
    // old bounds are added before Update overwrites them.
    Grow(entry.m_bounds);
    Update(entry);
    Grow(entry.m_bounds);
    // Children accumulate this entry's placement, so a moved sprite moves everything below it.
    for (KTRenderDisplayEntry* child : entry.m_children)
        UpdateTree(*child);
}

// A tag at an occupied depth changes the entry there and keeps its serial and place in the order;
// at a free depth it makes a new entry.
void KTRenderDisplayList::Place(const KTRenderPlaceObject& tag, KTRenderer& movie,
                                KTRenderDisplayEntry* parent) {
    if (KTRenderDisplayEntry* entry = Find(tag.m_depth, parent)) {
        tag.MergeInto(entry->m_placement);
        // The lookup comes after the merge, so it uses the character id that results from the old
        // placement and the tag together.
        KTRenderDefinition* def =
            m_dictionary ? m_dictionary->Lookup(entry->m_placement.m_characterId) : nullptr;
        // What the frames of a replaced character placed goes with it.
        if (def != entry->m_definition)
            while (!entry->m_children.empty())
                RemoveEntry(*entry->m_children.back());
        entry->m_definition = def;
        UpdateTree(*entry);
        return;
    }
    const int nesting = parent ? parent->m_nesting + 1 : 0;
    // A root entry has nesting 0, so a parent at 64 can hold no children: 65 exceeds the limit.
    // The check precedes NewNode, so an ignored tag takes no node.
    if (nesting > kMaxNesting || m_count >= kMaxEntries)
        return;
    Node* node = NewNode();
    KTRenderDisplayEntry& entry = node->m_entry;
    entry.m_parent = parent;
    entry.m_nesting = nesting;
    entry.m_serial = m_nextSerial++;
    entry.m_placement = tag;
    entry.m_definition = m_dictionary ? m_dictionary->Lookup(tag.m_characterId) : nullptr;
    // A newly placed shape is scaled by the inverse of the movie's scale, in 16.16 fixed point. At
    // scale 2.0, scaled is 131072 and 4294967296 / 131072 = 32768, which is 0.5. The zero test
    // keeps the division defined. This happens before Update so that the matrix and bounds already
    // include it.
    if (entry.m_definition && entry.m_definition->m_type == KTRenderDefinition::kShape) {
        const double scaled = movie.GetScale() * 65536.0;
        int64_t s = scaled >= double(INT32_MAX) ? INT32_MAX : int64_t(scaled);
        if (s != 0) {
            s = (int64_t(1) << 32) / s;
            entry.m_placement.ScaleMatrix(int32_t(s));
        }
    }
    Update(entry);
    Grow(entry.m_bounds);
    // Appending at the tail lets a running Advance reach entries placed during it, and keeps
    // parents ahead of their children, as Save needs.
    KTLinkTail(node, m_head, m_tail);
    ++m_count;
    ListOf(parent).push_back(&entry);
    entry.m_context.m_movie = &movie;
    entry.m_placement.m_context = entry.m_context;
}

void KTRenderDisplayList::Remove(const KTRenderRemoveObject& tag, KTRenderDisplayEntry* parent) {
    RemoveDepth(tag.m_depth, parent);
}

void KTRenderDisplayList::RemoveEntry(KTRenderDisplayEntry& entry) {
    // The children go first because they are reached through this entry, which FreeNode wipes.
    // Each call erases its entry from this vector, so the loop ends.
    while (!entry.m_children.empty())
        RemoveEntry(*entry.m_children.back());
    Grow(entry.m_bounds);
    // The parent is read from the entry here, so this must come before FreeNode resets it.
    Erase(ListOf(entry.m_parent), &entry);
    FreeNode(static_cast<Node*>(entry.m_node));
}

void KTRenderDisplayList::RemoveDepth(int32_t depth, KTRenderDisplayEntry* parent) {
    if (KTRenderDisplayEntry* entry = Find(depth, parent))
        RemoveEntry(*entry);
}

// Marks already set are respected: a second call without clearing them steps only the entries
// added since.
void KTRenderDisplayList::Advance(KTRenderer& movie) {
    // Every entry before the one just stepped is stepped already, and new entries are appended, so the
    // search goes on after it; when it went away during its own step, the search starts over.
    Node* from = m_head;
    uint64_t generation = m_generation;
    for (;;) {
        Node* n = from;
        while (n && (n->m_entry.m_flags & KTRenderDisplayEntry::kStepped))
            n = n->m_next;
        if (!n)
            return;
        KTRenderDisplayEntry& entry = n->m_entry;
        const uint64_t serial = entry.m_serial;
        // Marked before SelectFrame runs, so that a search restarted from the head does not step
        // the entry twice.
        entry.m_flags |= KTRenderDisplayEntry::kStepped;
        // m_currentFrame starts at -1, so the first step asks for frame 0; SelectFrame answers the
        // frame really kept.
        entry.m_currentFrame += 1;
        if (entry.m_definition)
            entry.m_currentFrame = entry.m_definition->SelectFrame(movie, entry, entry.m_currentFrame);
        // The node still holds this entry when its blocks were kept and its serial number is unchanged
        // (a freed node loses its serial, a reused one gets a new one).
        from = (generation == m_generation && n->m_entry.m_serial == serial) ? n->m_next : m_head;
        generation = m_generation;
    }
}

void KTRenderDisplayList::Step(KTRenderer& movie) {
    Advance(movie);
    for (Node* n = m_head; n; n = n->m_next)
        n->m_entry.m_flags &= ~KTRenderDisplayEntry::kStepped;
}

KTIntRect KTRenderDisplayList::Draw(KTRenderer& movie) {
    // Nothing to paint, but the marks must still be cleared or the next Advance would skip these
    // entries.
    if (m_changed.IsUnset()) {
        for (Node* n = m_head; n; n = n->m_next)
            n->m_entry.m_flags &= ~KTRenderDisplayEntry::kStepped;
        return m_changed;
    }
    KTIntRect r = m_changed;
    // The margin is added in twips, before the view matrix, so it scales with the view.
    r.Inflate(40, 40);
    r = movie.GetViewMatrix().TransformRect(r);
    KTIntRect clipped;
    clipped.Intersect(r, movie.GetSupersampledViewArea());
    r = clipped;
    movie.GetRasterizer().SetClip(r.xmin, r.ymin, r.xmax, r.ymax);
    // Cleared before rendering, so a change recorded from here on counts for the next Draw.
    m_changed = KTIntRect::Unset();

    // Every list is drawn in its depth order, each sprite's children in its place: the entries get
    // consecutive layers in that order. A mask clips the entries of its own list at depths strictly
    // between its depth and its clip depth, together with everything those entries hold; a mask inside
    // such content is itself clipped by the masks around it.
    struct Drawn {
        KTRenderDisplayEntry* entry;
        int clip; // index of the innermost mask clipping the entry, -1 none
        int32_t layer;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(size_t(m_count));
    int32_t layer = 1;
    std::function<void(const std::vector<KTRenderDisplayEntry*>&, int)> walk =
        [&](const std::vector<KTRenderDisplayEntry*>& list, int outer) {
            std::vector<KTRenderDisplayEntry*> sorted(list);
            // The sort is stable: entries with equal keys keep their placement order. It works on
            // a copy because the list itself must stay in that order.
            std::stable_sort(sorted.begin(), sorted.end(), [](const auto* x, const auto* y) {
                return StackKey(x->m_placement.m_depth) < StackKey(y->m_placement.m_depth);
            });
            std::vector<int> masks; // in placement order
            for (KTRenderDisplayEntry* e : sorted) {
                const int index = int(drawn.size());
                const int32_t depth = e->m_placement.m_depth;
                int clip = outer;
                if (e->m_placement.m_clipDepth >= 0) {
                    // Finds the first mask placed later than this one, so masks stay ordered by
                    // serial although they arrive by depth. The index inserted is the slot that
                    // the push_back below fills.
                    auto at = std::find_if(masks.begin(), masks.end(), [&](int m) {
                        return drawn[size_t(m)].entry->m_serial > e->m_serial;
                    });
                    masks.insert(at, index);
                } else {
                    // The earliest placed mask that fits wins. A mask at depth 5 with clip depth
                    // 10 takes depths 6 to 9. If masks with serials 1 and 3 both enclose the
                    // entry, serial 1 clips it; if none does, the outer clip stays.
                    for (int m : masks) {
                        const KTRenderPlaceObject& p = drawn[size_t(m)].entry->m_placement;
                        if (p.m_depth < depth && depth < p.m_clipDepth) {
                            clip = m;
                            break;
                        }
                    }
                }
                // The sprite takes its layer before its children, so they lie above it and below
                // its next sibling.
                drawn.push_back({e, clip, layer++});
                walk(e->m_children, clip);
            }
        };
    walk(m_top, -1);

    KTRasterizer& raster = movie.GetRasterizer();
    auto registered = [&](int index) {
        return index >= 0 ? raster.FindFillStyles(int32_t(int64_t(drawn[size_t(index)].layer) * 65536))
                          : nullptr;
    };
    // Masks are rendered in a pass of their own, each with its own layer as clip layer, so that
    // their fill styles can be found in the next pass.
    for (const Drawn& d : drawn) {
        KTRenderDisplayEntry& e = *d.entry;
        if (e.m_placement.m_clipDepth >= 0 && e.m_definition)
            e.m_definition->Render(movie, e.m_matrix, nullptr, d.layer, d.layer);
    }
    // Links each mask to the one around it, or to null for none, before any content is rendered.
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i].entry->m_placement.m_clipDepth >= 0)
            if (KTRasterFillStyle* styles = registered(int(i)))
                styles->m_outerClip = registered(drawn[i].clip);
    for (const Drawn& d : drawn) {
        KTRenderDisplayEntry& e = *d.entry;
        if (e.m_placement.m_clipDepth >= 0 || !e.m_definition)
            continue;
        const int32_t clipLayer = d.clip >= 0 ? drawn[size_t(d.clip)].layer : -1;
        e.m_definition->Render(movie, e.m_matrix, e.m_colorTransform.IsIdentity() ? nullptr : &e.m_colorTransform,
                               d.layer, clipLayer);
    }
    for (Node* n = m_head; n; n = n->m_next)
        n->m_entry.m_flags &= ~KTRenderDisplayEntry::kStepped;
    return r;
}

// The copies still carry parent, child and node pointers into this list; only the parents indices
// describe the tree for Restore.
void KTRenderDisplayList::Save(std::vector<KTRenderDisplayEntry>& entries, std::vector<int>& parents) const {
    entries.clear();
    parents.clear();
    std::unordered_map<const KTRenderDisplayEntry*, int> index; // parents precede their children
    for (Node* n = m_head; n; n = n->m_next) {
        auto parent = index.find(n->m_entry.m_parent);
        index.emplace(&n->m_entry, int(entries.size()));
        entries.push_back(n->m_entry);
        parents.push_back(parent == index.end() ? -1 : parent->second);
    }
}

// Each parents[i] must be -1 or smaller than i, because placed holds only the entries already
// rebuilt. The definition pointers are copied, so those definitions must still exist.
void KTRenderDisplayList::Restore(const std::vector<KTRenderDisplayEntry>& entries,
                                  const std::vector<int>& parents) {
    RemoveAll();
    std::vector<KTRenderDisplayEntry*> placed;
    for (size_t i = 0; i < entries.size(); ++i) {
        Node* node = NewNode();
        node->m_entry = entries[i];
        // The copy above brought the saved node pointer and children, which belong to the list
        // that was saved; both are replaced, and the children are gathered again as they are
        // appended.
        node->m_entry.m_node = node;
        node->m_entry.m_children.clear();
        node->m_entry.m_parent = parents[i] >= 0 ? placed[size_t(parents[i])] : nullptr;
        // New serials rise in the saved order, so the masks keep their precedence in Draw.
        node->m_entry.m_serial = m_nextSerial++;
        KTLinkTail(node, m_head, m_tail);
        ++m_count;
        ListOf(node->m_entry.m_parent).push_back(&node->m_entry);
        placed.push_back(&node->m_entry);
    }
}
