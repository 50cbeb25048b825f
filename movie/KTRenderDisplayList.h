#pragma once
// The display list of the vector movie: the instances placed by the timelines' tags, in the order they
// were first placed, each with its accumulated matrix, colour transform and bounds, and the rectangle
// changed since the last drawing. Every sprite instance holds its own list of children, addressed by
// the depths its frames' tags give: what one instance places never meets another instance's or the
// root's entries, and the children are drawn in place of the sprite, in their depth order.

#include "foundation/KTIntRect.h"
#include "movie/KTColorTransform.h"
#include "movie/KTFixedMatrix.h"
#include "movie/KTRenderControlTag.h"

#include <cstdint>
#include <memory>
#include <vector>

class KTRenderDefinition;
class KTRenderDictionary;
class KTRenderer;

class KTRenderDisplayEntry {
public:
    static constexpr uint32_t kStepped = 1;

    KTRenderActionContext m_context;
    int32_t m_currentFrame = -1;
    KTRenderDefinition* m_definition = nullptr; // not owned
    uint32_t m_flags = 0;
    KTIntRect m_bounds = KTIntRect::Unset();
    KTFixedMatrix m_matrix;
    KTColorTransform m_colorTransform;
    KTRenderPlaceObject m_placement; // the placing tag; its depth is the one in the parent's list
    KTRenderDisplayEntry* m_parent = nullptr;
    uint64_t m_serial = 0; // placement order; never reused
    int32_t m_nesting = 0; // number of parents above
    std::vector<KTRenderDisplayEntry*> m_children; // placed by this instance's frames, in placement order
    void* m_node = nullptr;                        // the display list's node holding the entry
};

class KTRenderDisplayList {
public:
    // Sprites placing sprites go no deeper than this, and the list holds no more entries than that;
    // further placements are ignored.
    static constexpr int kMaxNesting = 64;
    static constexpr int kMaxEntries = 8192;

    struct Node {
        Node* m_next = nullptr;
        Node* m_previous = nullptr;
        KTRenderDisplayEntry m_entry;
    };

    explicit KTRenderDisplayList(int blockSize = 4) : m_blockSize(blockSize > 0 ? blockSize : 1) {}
    KTRenderDisplayList(const KTRenderDisplayList&) = delete;
    KTRenderDisplayList& operator=(const KTRenderDisplayList&) = delete;
    ~KTRenderDisplayList() { RemoveAll(); }

    void SetDictionary(KTRenderDictionary* dictionary) { m_dictionary = dictionary; }

    // The tag addresses its depth in the parent's list of children (the root's list without a parent).
    void Place(const KTRenderPlaceObject& tag, KTRenderer& movie, KTRenderDisplayEntry* parent);
    void Remove(const KTRenderRemoveObject& tag, KTRenderDisplayEntry* parent);
    // Removes the entry at depth of the parent's list (the root's list without one) with everything it
    // holds.
    void RemoveDepth(int32_t depth, KTRenderDisplayEntry* parent = nullptr);
    // Steps every entry one frame (entries added meanwhile too), leaving their stepped marks set.
    void Advance(KTRenderer& movie);
    // Advance, then clear the marks.
    void Step(KTRenderer& movie);
    // Draws the changed area through the movie's rasteriser; answers the area in supersampled pixels.
    KTIntRect Draw(KTRenderer& movie);
    void RemoveAll();

    // The entries in order, each parent as the index of an earlier entry (-1 none); Restore makes the
    // list hold such a copy again.
    void Save(std::vector<KTRenderDisplayEntry>& entries, std::vector<int>& parents) const;
    void Restore(const std::vector<KTRenderDisplayEntry>& entries, const std::vector<int>& parents);

    // The entry at depth in the parent's list (the root's list without one), null when none.
    KTRenderDisplayEntry* Find(int32_t depth, const KTRenderDisplayEntry* parent = nullptr) const;
    int GetCount() const { return m_count; }
    Node* GetHead() const { return m_head; }

    KTIntRect m_changed = KTIntRect::Unset(); // twips

private:
    Node* NewNode();
    void FreeNode(Node* node);
    void Update(KTRenderDisplayEntry& entry);
    // Update for the entry and everything it holds, growing the changed rectangle by old and new bounds.
    void UpdateTree(KTRenderDisplayEntry& entry);
    void Grow(const KTIntRect& r);
    void RemoveEntry(KTRenderDisplayEntry& entry);
    std::vector<KTRenderDisplayEntry*>& ListOf(KTRenderDisplayEntry* parent) {
        return parent ? parent->m_children : m_top;
    }

    Node* m_head = nullptr; // every entry, in placement order
    Node* m_tail = nullptr;
    std::vector<KTRenderDisplayEntry*> m_top; // the root's list, in placement order
    int m_count = 0;
    Node* m_free = nullptr;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    int m_blockSize;
    KTRenderDictionary* m_dictionary = nullptr;
    uint64_t m_nextSerial = 1;
    uint64_t m_generation = 0; // counts releases of the node blocks
};
