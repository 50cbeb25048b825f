#include "movie/KTRenderDisplayList.h"

#include "foundation/KTLinkedNodes.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <climits>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

int32_t EffectiveDepth(int32_t depth, const KTRenderDisplayEntry* parent) {
    if (!parent)
        return depth;
    const int64_t d = int64_t(depth) + parent->m_placement.m_depth;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN + 1 ? INT32_MIN + 1 : int32_t(d);
}

// The depth the placing tag gave: the effective depth less the parent's.
int64_t TagDepth(const KTRenderDisplayEntry& e) {
    return e.m_parent ? int64_t(e.m_placement.m_depth) - e.m_parent->m_placement.m_depth
                      : e.m_placement.m_depth;
}

} // namespace

KTRenderDisplayList::Node* KTRenderDisplayList::NewNode() {
    Node* n = KTTakeFreeNode(m_free, m_blocks, m_blockSize);
    n->m_next = n->m_previous = nullptr;
    n->m_entry = KTRenderDisplayEntry();
    return n;
}

void KTRenderDisplayList::FreeNode(Node* node) {
    KTUnlinkNode(node, m_head, m_tail);
    node->m_entry = KTRenderDisplayEntry();
    if (KTReleaseNode(node, m_free, m_blocks, m_count))
        ++m_generation;
}

void KTRenderDisplayList::RemoveAll() {
    ++m_generation;
    m_head = m_tail = m_free = nullptr;
    m_count = 0;
    m_blocks.clear();
}

KTRenderDisplayEntry* KTRenderDisplayList::Find(int32_t depth) const {
    for (Node* n = m_head; n; n = n->m_next) {
        if (n->m_entry.m_placement.m_depth == depth)
            return &n->m_entry;
    }
    return nullptr;
}

void KTRenderDisplayList::Grow(const KTIntRect& r) {
    KTIntRect u;
    u.Union(m_changed, r);
    m_changed = u;
}

// Matrix, colour transform and bounds from the placements of the entry and its parents.
void KTRenderDisplayList::Update(KTRenderDisplayEntry& entry) {
    entry.m_matrix.SetIdentity();
    std::vector<KTRenderDisplayEntry*> chain;
    for (KTRenderDisplayEntry* e = &entry; e; e = e->m_parent) {
        entry.m_matrix.Concat(e->m_placement.m_matrix);
        chain.push_back(e);
    }
    entry.m_colorTransform.SetIdentity();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const KTColorTransform& cx = (*it)->m_placement.m_colorTransform;
        if (!cx.IsIdentity())
            entry.m_colorTransform.Concat(cx);
    }
    entry.m_colorTransform.UpdateIdentityFlag();
    const KTRenderDefinition* def = entry.m_definition;
    if (!def || def->m_bounds.IsUnset())
        entry.m_bounds = KTIntRect::Unset();
    else
        entry.m_bounds = entry.m_matrix.TransformRect(def->m_bounds);
}

void KTRenderDisplayList::Place(const KTRenderPlaceObject& tag, KTRenderer& movie,
                                KTRenderDisplayEntry* parent) {
    const int32_t depth = EffectiveDepth(tag.m_depth, parent);
    if (KTRenderDisplayEntry* entry = Find(depth)) {
        tag.MergeInto(entry->m_placement);
        entry->m_definition = m_dictionary ? m_dictionary->Lookup(entry->m_placement.m_characterId) : nullptr;
        entry->m_matrix.SetIdentity();
        entry->m_colorTransform.SetIdentity();
        Grow(entry->m_bounds);
        Update(*entry);
        Grow(entry->m_bounds);
        return;
    }
    const int nesting = parent ? parent->m_nesting + 1 : 0;
    if (nesting > kMaxNesting)
        return;
    Node* node = NewNode();
    KTRenderDisplayEntry& entry = node->m_entry;
    entry.m_parent = parent;
    entry.m_nesting = nesting;
    entry.m_serial = m_nextSerial++;
    entry.m_placement = tag;
    entry.m_placement.m_depth = depth;
    entry.m_definition = m_dictionary ? m_dictionary->Lookup(tag.m_characterId) : nullptr;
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
    KTLinkTail(node, m_head, m_tail);
    ++m_count;
    entry.m_context.m_movie = &movie;
    entry.m_placement.m_context = entry.m_context;
}

void KTRenderDisplayList::Remove(const KTRenderRemoveObject& tag, KTRenderDisplayEntry* parent) {
    RemoveDepth(EffectiveDepth(tag.m_depth, parent));
}

// Removes the depth of one entry placed by an entry at depth; false when there is none.
bool KTRenderDisplayList::RemoveChildrenOf(int32_t depth) {
    for (Node* n = m_head; n; n = n->m_next) {
        const KTRenderDisplayEntry* parent = n->m_entry.m_parent;
        if (parent && parent->m_placement.m_depth == depth) {
            RemoveDepth(n->m_entry.m_placement.m_depth);
            return true;
        }
    }
    return false;
}

void KTRenderDisplayList::RemoveDepth(int32_t depth) {
    while (RemoveChildrenOf(depth)) {
    }
    for (Node* n = m_head; n;) {
        Node* next = n->m_next;
        if (n->m_entry.m_placement.m_depth == depth) {
            Grow(n->m_entry.m_bounds);
            FreeNode(n);
        }
        n = next;
    }
}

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
        entry.m_flags |= KTRenderDisplayEntry::kStepped;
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
    if (m_changed.IsUnset()) {
        for (Node* n = m_head; n; n = n->m_next)
            n->m_entry.m_flags &= ~KTRenderDisplayEntry::kStepped;
        return m_changed;
    }
    KTIntRect r = m_changed;
    r.Inflate(40, 40);
    r = movie.GetViewMatrix().TransformRect(r);
    KTIntRect clipped;
    clipped.Intersect(r, movie.GetSupersampledViewArea());
    r = clipped;
    movie.GetRasterizer().SetClip(r.xmin, r.ymin, r.xmax, r.ymax);
    m_changed = KTIntRect::Unset();

    // A mask clips the entries its own parent placed at tag depths strictly between its depth and its
    // clip depth, together with everything those entries contain; a mask inside such content is itself
    // clipped by the masks around it.
    struct Mask {
        const KTRenderDisplayEntry* entry;
        int64_t tagDepth;
        int32_t clipDepth;
    };
    std::vector<Mask> masks;
    for (Node* n = m_head; n; n = n->m_next) {
        KTRenderDisplayEntry& e = n->m_entry;
        if (e.m_placement.m_clipDepth < 0)
            continue;
        const int32_t depth = e.m_placement.m_depth;
        masks.push_back({&e, TagDepth(e), e.m_placement.m_clipDepth});
        e.m_flags &= ~KTRenderDisplayEntry::kStepped;
        if (e.m_definition)
            e.m_definition->Render(movie, e.m_matrix, nullptr, depth, depth);
    }
    std::unordered_map<const KTRenderDisplayEntry*, const KTRenderDisplayEntry*> clips;
    // The innermost mask that clips the entry (null: none).
    std::function<const KTRenderDisplayEntry*(const KTRenderDisplayEntry*)> clipOf =
        [&](const KTRenderDisplayEntry* e) -> const KTRenderDisplayEntry* {
        if (!e || masks.empty())
            return nullptr;
        auto known = clips.find(e);
        if (known != clips.end())
            return known->second;
        const KTRenderDisplayEntry* clip = nullptr;
        if (e->m_placement.m_clipDepth < 0) {
            const int64_t d = TagDepth(*e);
            for (const Mask& m : masks)
                if (m.entry->m_parent == e->m_parent && m.tagDepth < d && d < m.clipDepth) {
                    clip = m.entry;
                    break;
                }
        }
        if (!clip)
            clip = clipOf(e->m_parent);
        clips.emplace(e, clip);
        return clip;
    };
    KTRasterizer& raster = movie.GetRasterizer();
    auto registered = [&](const KTRenderDisplayEntry* e) {
        return e ? raster.FindFillStyles(int32_t(int64_t(e->m_placement.m_depth) * 65536)) : nullptr;
    };
    for (const Mask& m : masks)
        if (KTRasterFillStyle* styles = registered(m.entry))
            styles->m_outerClip = registered(clipOf(m.entry->m_parent));

    for (Node* n = m_head; n; n = n->m_next) {
        KTRenderDisplayEntry& e = n->m_entry;
        if (e.m_placement.m_clipDepth >= 0)
            continue;
        const int32_t depth = e.m_placement.m_depth;
        const KTRenderDisplayEntry* clip = clipOf(&e);
        const int32_t clipLayer = clip ? clip->m_placement.m_depth : -1;
        e.m_flags &= ~KTRenderDisplayEntry::kStepped;
        if (e.m_definition)
            e.m_definition->Render(movie, e.m_matrix,
                                   e.m_colorTransform.IsIdentity() ? nullptr : &e.m_colorTransform, depth,
                                   clipLayer);
    }
    return r;
}

void KTRenderDisplayList::Save(std::vector<KTRenderDisplayEntry>& entries, std::vector<int>& parents) const {
    entries.clear();
    parents.clear();
    std::vector<const KTRenderDisplayEntry*> order;
    for (Node* n = m_head; n; n = n->m_next) {
        int parent = -1;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == n->m_entry.m_parent)
                parent = int(i);
        order.push_back(&n->m_entry);
        entries.push_back(n->m_entry);
        parents.push_back(parent);
    }
}

void KTRenderDisplayList::Restore(const std::vector<KTRenderDisplayEntry>& entries,
                                  const std::vector<int>& parents) {
    RemoveAll();
    std::vector<KTRenderDisplayEntry*> placed;
    for (size_t i = 0; i < entries.size(); ++i) {
        Node* node = NewNode();
        node->m_entry = entries[i];
        node->m_entry.m_parent = parents[i] >= 0 ? placed[size_t(parents[i])] : nullptr;
        node->m_entry.m_serial = m_nextSerial++;
        KTLinkTail(node, m_head, m_tail);
        ++m_count;
        placed.push_back(&node->m_entry);
    }
}
