/*
 * Keeps a pattern's modulators in order, owns them, and runs a point through them from head to
 * tail. Two remembered nodes point into the list itself, so removal, copying and loading must keep
 * them in step with its contents. Copies are deep, and records store the remembered nodes as
 * indices because node positions mean nothing outside the running list.
 */
#include "materials/patterns/CModulatorList.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "materials/patterns/CTransformModulator.h"
#include <string_view>

KT_IMPLEMENT_SERIAL(CModulatorList, KTObList, KT_VERSIONABLE_SCHEMA | 1)

namespace {

// Infinities are brought to the limit too, while a not-a-number fails both comparisons and stays
// as it is.
template <class V> void Bound(V& v) {
    using Real = decltype(V::x);
    const Real limit = Real(1e17);
    for (Real* c : {&v.x, &v.y, &v.z}) {
        if (*c > limit)
            *c = limit;
        else if (*c < -limit)
            *c = -limit;
    }
}

} // namespace

CModulatorList::CModulatorList(const CModulatorList& other) : KTObList(32) {
    CopyFrom(other);
}

CModulatorList& CModulatorList::operator=(const CModulatorList& other) {
    CopyFrom(other);
    return *this;
}

CModulatorList::~CModulatorList() {
    DeleteAll();
}

// The first noise modulator added this way stays the remembered one; later ones still take part in
// Apply.
KTPosition CModulatorList::AddNoiseModulator(CNoiseModulator* modulator) {
    KTPosition pos = AddTail(modulator);
    if (!m_noiseNode)
        m_noiseNode = pos;
    return pos;
}

// Going in at the head makes the placement act on the incoming point before the modulators already
// listed. A second transform goes in front, but the first stays remembered.
KTPosition CModulatorList::AddTransformModulator(CTransformModulator* modulator) {
    KTPosition pos = AddHead(modulator);
    if (!m_transformNode)
        m_transformNode = pos;
    return pos;
}

CTransformModulator* CModulatorList::GetTransformModulator() const {
    return m_transformNode ? static_cast<CTransformModulator*>(GetAt(m_transformNode)) : nullptr;
}

bool CModulatorList::RemoveModulator(CModulator* modulator) {
    KTPosition pos = Find(modulator);
    if (!pos)
        return false;
    if (pos == m_transformNode) {
        // No successor is sought here, so the next AddTransformModulator call supplies the
        // remembered one.
        m_transformNode = nullptr;
    } else if (pos == m_noiseNode) {
        m_noiseNode = nullptr;
        KTPosition next = pos;
        // The search needs the node still linked, hence RemoveAt comes after it.
        GetNext(next);
        while (next) {
            KTPosition here = next;
            // GetNext returns the current modulator and advances next, which is why the position
            // was saved in here. The exact class name is compared, so derived kinds are passed
            // over.
            if (std::string_view(GetNext(next)->GetRuntimeClass()->m_className) == "CNoiseModulator") {
                m_noiseNode = here;
                break;
            }
        }
    }
    RemoveAt(pos);
    return true;
}

bool CModulatorList::DeleteModulator(CModulator* modulator) {
    if (!RemoveModulator(modulator))
        return false;
    delete modulator;
    return true;
}

int CModulatorList::IndexOf(const CModulator* modulator) const {
    return GetIndex(const_cast<CModulator*>(modulator));
}

void CModulatorList::DeleteAll() {
    for (KTPosition pos = GetHeadPosition(); pos;)
        delete GetNext(pos);
    RemoveAll();
    // Both nodes belonged to the emptied list and would dangle if kept.
    m_noiseNode = m_transformNode = nullptr;
}

void CModulatorList::CopyFrom(const CModulatorList& other) {
    // Copying a list onto itself would otherwise delete the modulators before they could be
    // cloned.
    if (this == &other)
        return;
    DeleteAll();
    for (KTPosition pos = other.GetHeadPosition(); pos;) {
        KTPosition here = pos;
        CModulator* clone = other.ModulatorAt(here)->Clone();
        other.GetNext(pos);
        KTPosition added;
        try {
            added = AddTail(clone);
        } catch (...) {
            // The list does not own the clone until AddTail succeeds. Clones added earlier remain
            // in the list, which still deletes them.
            delete clone;
            throw;
        }
        if (here == other.m_noiseNode && !m_noiseNode)
            m_noiseNode = added;
        if (here == other.m_transformNode && !m_transformNode)
            m_transformNode = added;
    }
}

CVector& CModulatorList::Apply(CVector& out, const CVector& in) const {
    out = in;
    // Each modulator works in place on the result of the one before, so every Transform must
    // accept out and in being the same object.
    for (KTPosition pos = GetHeadPosition(); pos;)
        static_cast<const CModulator*>(GetNext(pos))->Transform(out, out);
    Bound(out);
    return out;
}

CSVector& CModulatorList::ApplyF(CSVector& out, const CSVector& in) const {
    out = in;
    for (KTPosition pos = GetHeadPosition(); pos;)
        static_cast<const CModulator*>(GetNext(pos))->TransformF(out, out);
    Bound(out);
    return out;
}

void CModulatorList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        KTObList::Serialize(ar);
        ar << int32_t(m_noiseNode ? GetIndex(GetAt(m_noiseNode)) : -1);
        ar << int32_t(m_transformNode ? GetIndex(GetAt(m_transformNode)) : -1);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    // Emptied only after the version check, so a record with a wrong version leaves the old
    // modulators untouched.
    DeleteAll();
    for (uint32_t count = ar.ReadCount(); count > 0; --count)
        AddTail(ar.ReadOwnedObjectOf<CModulator>());
    int32_t noise, transform;
    ar >> noise >> transform;
    KTPosition pos = FindIndex(noise);
    // The kind is checked because GetNoiseModulator casts without a check of its own.
    if (pos && GetAt(pos)->IsKindOf(KT_RUNTIME_CLASS(CNoiseModulator)))
        m_noiseNode = pos;
    pos = FindIndex(transform);
    if (pos && GetAt(pos)->IsKindOf(KT_RUNTIME_CLASS(CTransformModulator)))
        m_transformNode = pos;
}
