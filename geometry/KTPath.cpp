/*
 * Supplies the fallback behaviour of a path that has no shape of its own, plus the storage of its
 * tag and cached length. Evaluation calls return a default vector, length and vertex counts are 0,
 * and conversion yields null, so a derived path must override whatever it supports. Copying,
 * resetting and archiving touch just the tag and the length beyond the base object.
 */
#include "geometry/KTPath.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(KTPath, CNamedObject, KT_VERSIONABLE_SCHEMA | 1)

KTPath::KTPath(const KTPath& other) : CNamedObject(other), m_tag(other.m_tag), m_length(other.m_length) {}

KTPath& KTPath::operator=(const KTPath& other) {
    if (this != &other) {
        CNamedObject::operator=(other);
        m_tag = other.m_tag;
        m_length = other.m_length;
    }
    return *this;
}

KTPath::~KTPath() {
    m_tag = -1;
    m_length = 0.0;
}

// Both directions must keep one order. The version word is tested before the base record is read,
// so another version is rejected while the object is still unchanged.
void KTPath::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        CNamedObject::Serialize(ar);
        ar << m_tag << m_length;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CNamedObject::Serialize(ar);
    ar >> m_tag >> m_length;
}

void KTPath::ApplyUndo(KTUndoData*) {}
void KTPath::ApplyRedo(KTUndoData*) {}

void KTPath::Reset() {
    m_tag = -1;
    m_length = 0.0;
}

// Leaves both vectors untouched, so a caller has to give them starting values.
void KTPath::GetBounds(CVector&, CVector&) {}
void KTPath::UpdateLength() {
    m_length = 0.0;
}
CVector KTPath::GetPointAtFraction(double) {
    return CVector();
}
CVector KTPath::GetUniformPointAtFraction(double) {
    return CVector();
}
CVector KTPath::GetSwappedTangentAtFraction(double) {
    return CVector();
}
CVector KTPath::GetUniformSwappedTangentAtFraction(double) {
    return CVector();
}
CVector KTPath::GetTangentAtFraction(double) {
    return CVector();
}
CVector KTPath::GetUniformTangentAtFraction(double) {
    return CVector();
}
bool KTPath::IsValidOutline(bool) {
    return false;
}
CBezierPath* KTPath::CreateBezierPath() {
    return nullptr;
}
int KTPath::AppendVertices(KTPathVertexArray&, int) {
    return 0;
}
void KTPath::ScaleUniform(double) {}
void KTPath::Translate(const CVector&) {}
int KTPath::Draw(bool, bool, const CVector&) { return 1; }

KTPathList::~KTPathList() {
    // Declared first so that it is still alive while the paths are removed.
    KTUndoSuppressor suppress;
    RemoveAllAndFree(false);
}

const KTRuntimeClass* KTPathList::GetElementClass() const {
    return KT_RUNTIME_CLASS(KTPath);
}
