/*
 * Replays the placing and removing of objects on a movie's display list, one frame of tags at a
 * time. A frame owns clones of the tags handed to it and applies them from head to tail; a tag
 * then passes itself to the renderer's display list, which does the work. Flag bits in a place tag
 * tell which of its fields carry a value.
 */
#include "movie/KTRenderControlTag.h"

#include "movie/KTRenderer.h"

#include <cstring>

KTRenderActionContext::~KTRenderActionContext() {
    delete[] m_values;
}

void KTRenderActionContext::Copy(const KTRenderActionContext& other, bool deep) {
    if (deep) {
        int32_t* values = nullptr;
        // The new array is filled before the old one is deleted, so copying an object onto itself
        // still reads live values.
        if (other.m_count > 0 && other.m_values) {
            values = new int32_t[size_t(other.m_count)];
            std::memcpy(values, other.m_values, sizeof(int32_t) * size_t(other.m_count));
        }
        delete[] m_values;
        m_values = values;
    }
    m_count = other.m_count;
    m_movie = other.m_movie;
}

KTRenderPlaceObject::KTRenderPlaceObject(int32_t id, int32_t depth, const KTFixedMatrix& matrix)
    : KTRenderPlaceObject() {
    m_flags = kHasCharacter | kHasMatrix;
    m_characterId = id;
    m_depth = depth;
    m_matrix = matrix;
}

void KTRenderPlaceObject::SetColorTransform(const KTColorTransform& cx) {
    m_colorTransform = cx;
    // Done on the stored copy, so the caller's transform keeps its own flag.
    m_colorTransform.UpdateIdentityFlag();
    m_flags |= kHasColorTransform;
}

bool KTRenderPlaceObject::Apply(KTRenderer& movie, KTRenderDisplayEntry* parent) {
    movie.GetDisplayList().Place(*this, movie, parent);
    return true;
}

void KTRenderPlaceObject::MergeInto(KTRenderPlaceObject& target) const {
    // For example, flags 0x05 copy the matrix and 0x04 alone does not.
    if ((m_flags & kMove) && (m_flags & kHasMatrix))
        target.m_matrix = m_matrix;
    if (m_flags & kHasColorTransform)
        target.m_colorTransform = m_colorTransform;
    if (m_flags & kHasRatio)
        target.m_ratio = m_ratio;
    if (m_flags & kHasClipDepth)
        target.m_clipDepth = m_clipDepth;
    if (m_flags & kHasName)
        target.m_name = m_name;
    if (m_flags & kHasCharacter)
        target.m_characterId = m_characterId;
}

void KTRenderPlaceObject::ScaleMatrix(int32_t s) {
    if (m_flags & (kMove | kHasMatrix)) {
        KTFixedMatrix scale;
        scale.SetScale(s, s);
        m_matrix.Concat(scale);
    }
}

bool KTRenderRemoveObject::Apply(KTRenderer& movie, KTRenderDisplayEntry* parent) {
    movie.GetDisplayList().Remove(*this, parent);
    return true;
}

KTRenderFrame::~KTRenderFrame() {
    RemoveAllTags();
}

bool KTRenderFrame::Apply(KTRenderer& movie, KTRenderDisplayEntry* entry) {
    for (KTPosition pos = m_tags.GetHeadPosition(); pos;) {
        // GetNext steps pos on before the tag runs. List order matters, as later tags meet the
        // display list that earlier ones left; a tag's result is ignored.
        auto* tag = static_cast<KTRenderControlTag*>(m_tags.GetNext(pos));
        tag->Apply(movie, entry);
    }
    return true;
}

void KTRenderFrame::AddTag(const KTRenderControlTag& tag, bool atHead) {
    KTRenderControlTag* clone = tag.Clone();
    if (atHead)
        m_tags.AddHead(clone);
    else
        m_tags.AddTail(clone);
}

KTRenderControlTag* KTRenderFrame::GetTag(int index) const {
    KTPosition pos = m_tags.FindIndex(index);
    return pos ? static_cast<KTRenderControlTag*>(m_tags.GetAt(pos)) : nullptr;
}

void KTRenderFrame::RemoveAllTags() {
    for (KTPosition pos = m_tags.GetHeadPosition(); pos;)
        delete static_cast<KTRenderControlTag*>(m_tags.GetNext(pos));
    // The list holds bare pointers, so the tags are deleted first and their stale entries dropped
    // here.
    m_tags.RemoveAll();
}
