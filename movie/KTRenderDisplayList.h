#pragma once
// The display list of the vector movie: the instances placed by the timelines' tags, in the order they
// were first placed, each with its accumulated matrix, colour transform and bounds, and the rectangle
// changed since the last drawing.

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
    KTRenderPlaceObject m_placement; // the placing tag, with the effective depth
    KTRenderDisplayEntry* m_parent = nullptr;
    uint64_t m_serial = 0; // placement order; never reused
    int32_t m_nesting = 0; // number of parents above
};

class KTRenderDisplayList {
public:
    // Sprites placing sprites go no deeper than this; deeper placements are ignored.
    static constexpr int kMaxNesting = 64;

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

    void Place(const KTRenderPlaceObject& tag, KTRenderer& movie, KTRenderDisplayEntry* parent);
    void Remove(const KTRenderRemoveObject& tag, KTRenderDisplayEntry* parent);
    void RemoveDepth(int32_t depth);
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

    // The entry at that effective depth, null when none.
    KTRenderDisplayEntry* Find(int32_t depth) const;
    int GetCount() const { return m_count; }
    Node* GetHead() const { return m_head; }

    KTIntRect m_changed = KTIntRect::Unset(); // twips

private:
    Node* NewNode();
    void FreeNode(Node* node);
    void Update(KTRenderDisplayEntry& entry);
    void Grow(const KTIntRect& r);
    bool RemoveChildrenOf(int32_t depth);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    Node* m_free = nullptr;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    int m_blockSize;
    KTRenderDictionary* m_dictionary = nullptr;
    uint64_t m_nextSerial = 1;
    uint64_t m_generation = 0; // counts releases of the node blocks
};
