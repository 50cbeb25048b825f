/*
 * Implements positioned values and the sorted lists that hold them. CBlendObject gives neutral
 * answers that derived classes replace; CBlendObjectList orders bare pointers by m_position and
 * leaves ownership to others; CBlendListObject owns its stops, so it clones them on copy and
 * deletes them on destruction. Changing a position does not move the object in its list: the
 * caller must then resort, reinsert or bubble it, because FindBracket and InsertSorted rely on
 * ascending order.
 */
#include "movie/CBlendObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

#include <algorithm>
#include <cmath>
#include <vector>

KT_IMPLEMENT_SERIAL(CBlendObject, KTObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CBlendListObject, CBlendObject, KT_VERSIONABLE_SCHEMA | 1)

// CBlendObject

void CBlendObject::Serialize(KTArchive& ar) {
    // Each class level writes its own version number ahead of its data, so a derived record holds
    // one for every level.
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar << m_position;
    } else {
        if (ar.ReadDWord() != 1)
            ThrowArchiveException(KTArchiveException::badSchema);
        ar >> m_position;
    }
}

CBlendObject* CBlendObject::Clone() const {
    // Carries over the position alone; a derived class must override this, or its clone loses its
    // type and other values.
    return new CBlendObject(m_position);
}
bool CBlendObject::ColorAtF(void*, const CSVector&, CColor&) {
    // The defaults for colours and normals leave the output argument untouched, so callers must
    // look at the result before using it.
    return false;
}
bool CBlendObject::ColorAt(void*, const CVector&, CColor&) {
    return false;
}
bool CBlendObject::NormalAtF(void*, const CSVector&, float, CSVector&) {
    return false;
}
bool CBlendObject::NormalAt(void*, const CVector&, double, CVector&) {
    return false;
}
bool CBlendObject::IsPlain() const {
    return false;
}

// CBlendObjectList

CBlendObject* CBlendObjectList::FindAt(float position) const {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        CBlendObject* object = static_cast<CBlendObject*>(GetNext(pos));
        if (std::fabs(object->m_position - position) < 0.001f)
            return object;
    }
    return nullptr;
}

void CBlendObjectList::FindBracket(float position, CBlendObject*& next, CBlendObject*& previous) const {
    next = previous = nullptr;
    if (IsEmpty())
        return;
    CBlendObject* last = static_cast<CBlendObject*>(GetTail());
    // Past the last stop there is nothing to bracket, so the tail serves as both ends.
    if (position > last->m_position) {
        next = previous = last;
        return;
    }
    CBlendObject* before = nullptr;
    for (KTPosition pos = GetHeadPosition(); pos;) {
        CBlendObject* object = static_cast<CBlendObject*>(GetNext(pos));
        // With stops at 0, 0.5 and 1, position 0.7 gives next 1 and previous 0.5, while -0.2 gives
        // the stop at 0 for both since nothing came before it.
        if (object->m_position >= position) {
            next = object;
            previous = before ? before : object;
            break;
        }
        before = object;
    }
    // An exact hit collapses the bracket to one stop. The null test matters for a NaN position,
    // which fails every comparison and leaves both null.
    if (next && next->m_position == position)
        previous = next;
}

KTPosition CBlendObjectList::InsertSorted(CBlendObject* object) {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        // GetNext advances pos, so the node under test is kept for InsertBefore.
        KTPosition here = pos;
        if (static_cast<CBlendObject*>(GetNext(pos))->m_position > object->m_position)
            return InsertBefore(here, object);
    }
    return AddTail(object);
}

KTPosition CBlendObjectList::Reinsert(CBlendObject* object) {
    // Unlinking comes first; otherwise the object would be listed twice and DeleteAll would delete
    // it twice.
    if (KTPosition pos = Find(object))
        RemoveAt(pos);
    return InsertSorted(object);
}

void CBlendObjectList::DeleteAll() {
    for (KTPosition pos = GetHeadPosition(); pos;)
        delete GetNext(pos);
    // Until this call the nodes still hold pointers to deleted objects.
    RemoveAll();
}

void CBlendObjectList::CopyFrom(const CBlendObjectList& other) {
    // Copying a list onto itself would empty it before anything was cloned.
    if (this == &other)
        return;
    RemoveAll();
    AppendCopies(other);
}

void CBlendObjectList::AppendCopies(const CBlendObjectList& other) {
    // Appending to the list being walked would keep moving its end away, and the loop would not
    // finish.
    if (this == &other)
        return;
    for (KTPosition pos = other.GetHeadPosition(); pos;) {
        CBlendObject* clone = static_cast<const CBlendObject*>(other.GetNext(pos))->Clone();
        try {
            AddTail(clone);
        } catch (...) {
            // A clone that could not be linked has no owner yet. Clones already appended stay in
            // the list for the caller to clean up.
            delete clone;
            throw;
        }
    }
}

void CBlendObjectList::BubbleForward() {
    // Objects are swapped between nodes while the nodes stay put, so a KTPosition held elsewhere
    // may name another object afterwards. For 0.9, 0.3, 0.5 the first stop is carried along: 0.3,
    // 0.9, 0.5, then 0.3, 0.5, 0.9.
    for (KTPosition pos = GetHeadPosition(); pos; GetNext(pos)) {
        KTPosition current = pos;
        for (;;) {
            KTPosition after = current;
            GetNext(after);
            if (!after)
                break;
            KTObject*& a = GetAt(current);
            KTObject*& b = GetAt(after);
            // Only a strictly greater neighbour stops the move, so a grown stop lands after its
            // equals, as with InsertSorted.
            if (static_cast<CBlendObject*>(b)->m_position > static_cast<CBlendObject*>(a)->m_position)
                break;
            std::swap(a, b);
            current = after;
        }
    }
}

void CBlendObjectList::BubbleBackward() {
    // For 0.3, 0.5, 0.1 the last stop travels towards the head: 0.3, 0.1, 0.5, then 0.1, 0.3, 0.5.
    for (KTPosition pos = GetTailPosition(); pos; GetPrev(pos)) {
        KTPosition current = pos;
        for (;;) {
            KTPosition before = current;
            GetPrev(before);
            if (!before)
                break;
            KTObject*& a = GetAt(current);
            KTObject*& b = GetAt(before);
            // An equal neighbour ends the move, which again leaves the stop after its equals.
            if (!(static_cast<CBlendObject*>(b)->m_position > static_cast<CBlendObject*>(a)->m_position))
                break;
            std::swap(a, b);
            current = before;
        }
    }
}

void CBlendObjectList::SortByPosition() {
    std::vector<KTObject*> objects;
    objects.reserve(size_t(GetCount()));
    for (KTPosition pos = GetHeadPosition(); pos;)
        objects.push_back(GetNext(pos));
    std::stable_sort(objects.begin(), objects.end(), [](KTObject* a, KTObject* b) {
        return static_cast<CBlendObject*>(a)->m_position < static_cast<CBlendObject*>(b)->m_position;
    });
    size_t i = 0;
    // The sorted pointers go back into the existing nodes, so no node is added or removed.
    for (KTPosition pos = GetHeadPosition(); pos; GetNext(pos))
        SetAt(pos, objects[i++]);
}

KTPosition CBlendObjectList::MoveToHead(KTPosition pos) {
    // The object is fetched before its node is removed; the old pos must not be used afterwards.
    KTObject* object = GetAt(pos);
    RemoveAt(pos);
    return AddHead(object);
}

KTPosition CBlendObjectList::MoveToTail(KTPosition pos) {
    KTObject* object = GetAt(pos);
    RemoveAt(pos);
    return AddTail(object);
}

// CBlendListObject

CBlendListObject::CBlendListObject(const CBlendListObject& other) : CBlendObject(other), m_stops(10) {
    try {
        m_stops.AppendCopies(other.m_stops);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, and the list does
        // not delete its contents, so the finished clones are deleted here.
        m_stops.DeleteAll();
        throw;
    }
}

CBlendListObject& CBlendListObject::operator=(const CBlendListObject& other) {
    // Without this test the stops would be deleted before they could be cloned.
    if (this == &other)
        return *this;
    CBlendObject::operator=(other);
    m_stops.DeleteAll();
    m_stops.AppendCopies(other.m_stops);
    return *this;
}

CBlendListObject::~CBlendListObject() {
    m_stops.DeleteAll();
}

CBlendObject* CBlendListObject::Clone() const {
    return new CBlendListObject(*this);
}

bool CBlendListObject::RemoveStop(CBlendObject* stop) {
    KTPosition pos = m_stops.Find(stop);
    if (!pos)
        return false;
    // The caller owns the stop from here on.
    m_stops.RemoveAt(pos);
    return true;
}

bool CBlendListObject::ResortStop(CBlendObject* stop) {
    // Unlike Reinsert, this refuses a stop that is not listed, so the object never takes ownership
    // of a foreign one.
    if (!RemoveStop(stop))
        return false;
    m_stops.InsertSorted(stop);
    return true;
}

bool CBlendListObject::DeleteStop(CBlendObject* stop) {
    if (!RemoveStop(stop))
        return false;
    delete stop;
    return true;
}

void CBlendListObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CBlendObject::Serialize(ar);
        ar.WriteCount(uint32_t(m_stops.GetCount()));
        for (KTPosition pos = m_stops.GetHeadPosition(); pos;)
            ar.WriteObject(m_stops.GetNext(pos));
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CBlendObject::Serialize(ar);
    // Reading into an object already in use replaces its stops, after both version checks have
    // been made.
    m_stops.DeleteAll();
    // Every stop must be a new object of this record: a reference to an object read before would be
    // owned twice.
    for (uint32_t count = ar.ReadCount(); count > 0; --count) {
        CBlendObject* stop = ar.ReadOwnedObjectOf<CBlendObject>(true);
        // A null entry uses up one of the count but adds no stop.
        if (stop == nullptr)
            continue;
        // Stops keep the order of the archive; no sorting happens on reading.
        m_stops.AddTail(stop);
    }
}
