#pragma once
// The control tags of movie timelines, in the form of SWF PlaceObject2 (26) and RemoveObject2 (28); the
// frame that holds them; and the action context that travels with tags and display entries.

#include "foundation/KTPtrList.h"
#include "movie/KTColorTransform.h"
#include "movie/KTFixedMatrix.h"
#include "movie/KTShortString.h"

#include <cstdint>

class KTRenderer;
class KTRenderDisplayEntry;

class KTRenderActionContext {
public:
    KTRenderActionContext() = default;
    KTRenderActionContext(const KTRenderActionContext& other) { Copy(other, true); }
    KTRenderActionContext& operator=(const KTRenderActionContext& other) {
        if (this != &other)
            Copy(other, true);
        return *this;
    }
    virtual ~KTRenderActionContext();

    // count and movie from other; with deep, the values are copied too (none for a count of 0).
    void Copy(const KTRenderActionContext& other, bool deep);

    int32_t m_count = 0;
    int32_t* m_values = nullptr; // owned
    KTRenderer* m_movie = nullptr;
};

class KTRenderControlTag {
public:
    static constexpr int16_t kPlaceObject = 26;
    static constexpr int16_t kRemoveObject = 28;

    KTRenderControlTag() = default;
    KTRenderControlTag(const KTRenderControlTag&) = default;
    KTRenderControlTag& operator=(const KTRenderControlTag&) = default;
    virtual KTRenderControlTag* Clone() const = 0;
    virtual ~KTRenderControlTag() = default;
    // Applies the tag to the movie's display list for the sprite entry parent (null: the root).
    virtual bool Apply(KTRenderer& movie, KTRenderDisplayEntry* parent) = 0;

    int16_t GetCode() const { return m_code; }

protected:
    int16_t m_code = -1;
};

class KTRenderPlaceObject : public KTRenderControlTag {
public:
    enum Flags : uint32_t {
        kMove = 0x01,
        kHasCharacter = 0x02,
        kHasMatrix = 0x04,
        kHasColorTransform = 0x08,
        kHasRatio = 0x10,
        kHasName = 0x20,
        kHasClipDepth = 0x40,
    };

    KTRenderPlaceObject() { m_code = kPlaceObject; }
    explicit KTRenderPlaceObject(int32_t depth) : KTRenderPlaceObject() { m_depth = depth; }
    // Flags 6: has character, has matrix.
    KTRenderPlaceObject(int32_t id, int32_t depth, const KTFixedMatrix& matrix);
    KTRenderPlaceObject(const KTRenderPlaceObject&) = default;
    KTRenderPlaceObject& operator=(const KTRenderPlaceObject&) = default;

    KTRenderControlTag* Clone() const override { return new KTRenderPlaceObject(*this); }
    bool Apply(KTRenderer& movie, KTRenderDisplayEntry* parent) override;

    void SetMove() { m_flags |= kMove; }
    void SetCharacter(int32_t id) { m_characterId = id, m_flags |= kHasCharacter; }
    void SetMatrix(const KTFixedMatrix& m) { m_matrix = m, m_flags |= kHasMatrix; }
    // The transform's identity flag is brought up to date from its terms.
    void SetColorTransform(const KTColorTransform& cx);
    void SetRatio(int32_t ratio) { m_ratio = ratio, m_flags |= kHasRatio; }
    void SetName(const char* name) { m_name = name, m_flags |= kHasName; }
    void SetClipDepth(int32_t depth) { m_clipDepth = depth, m_flags |= kHasClipDepth; }

    // Copies what this tag carries into target (the matrix only with both the move and matrix bits);
    // target's flags stay.
    void MergeInto(KTRenderPlaceObject& target) const;
    // With the move or matrix bit: matrix := matrix followed by a uniform 16.16 scale s.
    void ScaleMatrix(int32_t s);

    uint32_t m_flags = 0;
    int32_t m_characterId = 0;
    int32_t m_depth = 0;
    KTFixedMatrix m_matrix;
    KTColorTransform m_colorTransform;
    int32_t m_ratio = 1;
    int32_t m_clipDepth = -1;
    KTShortString m_name;
    KTRenderActionContext m_context;
};

class KTRenderRemoveObject : public KTRenderControlTag {
public:
    explicit KTRenderRemoveObject(int32_t depth) : m_depth(depth) { m_code = kRemoveObject; }
    KTRenderRemoveObject(const KTRenderRemoveObject&) = default;

    KTRenderControlTag* Clone() const override { return new KTRenderRemoveObject(*this); }
    bool Apply(KTRenderer& movie, KTRenderDisplayEntry* parent) override;

    int32_t m_depth;
};

// One frame of a timeline: its tags (owned clones) and its label.
class KTRenderFrame {
public:
    KTRenderFrame() : m_tags(32) {}
    KTRenderFrame(const KTRenderFrame&) = delete;
    KTRenderFrame& operator=(const KTRenderFrame&) = delete;
    virtual ~KTRenderFrame();

    // Every tag in order, with entry as the parent.
    bool Apply(KTRenderer& movie, KTRenderDisplayEntry* entry);
    // Stores a clone of the tag at the head or the tail.
    void AddTag(const KTRenderControlTag& tag, bool atHead);
    int GetTagCount() const { return m_tags.GetCount(); }
    // Null when the index is out of range.
    KTRenderControlTag* GetTag(int index) const;
    void RemoveAllTags();

    KTPtrList m_tags;
    KTShortString m_label;
};
