/*
 * Searches, orders, copies and rearranges lists of named objects on top of the undoable base list.
 * Copy construction and CopyFrom share the other list's objects, while assignment, AppendClones
 * and Duplicate clone them, so the choice decides whether a later edit shows in both lists. Moves
 * to either end go through ordinary removal and insertion, whereas swaps of neighbours are kept
 * out of undo and notification. Nodes may hold null, and the searches and animation queries pass
 * over them.
 */
#include "scene/CNamedObjectList.h"

#include <algorithm>
#include <cstring>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "scene/CNamedObject.h"

KT_IMPLEMENT_DYNAMIC(CNamedObjectList, KTUndoObjectUndoList)
KT_IMPLEMENT_DYNAMIC(C3DObjectList, CNamedObjectList)

namespace {

// A null b compares as empty text, so it matches an element whose text is empty. The comparison is
// exact, case included.
bool SameText(const KTString& a, const char* b) {
    return std::strcmp(a.GetString(), b ? b : "") == 0;
}

// Keeps an object alive across its removal from a list and back.
class Hold {
public:
    explicit Hold(KTUndoObject* object) : m_object(object) {
        if (m_object)
            m_object->AddRef();
    }
    ~Hold() {
        if (m_object)
            m_object->Release();
    }
    // A copy would release the same reference a second time.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    KTUndoObject* m_object;
};

} // namespace

CNamedObjectList::CNamedObjectList(int blockSize) : KTUndoObjectUndoList(blockSize) {}

CNamedObjectList::CNamedObjectList(const CNamedObjectList& other) : KTUndoObjectUndoList(32) {
    CopyFrom(other);
}

CNamedObjectList& CNamedObjectList::operator=(const CNamedObjectList& other) {
    if (this != &other)
        AssignClones(other);
    return *this;
}

// A removal recorded here would leave the undo records holding the list being destroyed, so the
// elements are let go without records.
CNamedObjectList::~CNamedObjectList() {
    RemoveAllAndFree(false);
}

const KTRuntimeClass* CNamedObjectList::GetElementClass() const {
    return KT_RUNTIME_CLASS(CNamedObject);
}

void CNamedObjectList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        KTUndoObjectUndoList::Serialize(ar);
        return;
    }
    // Elements are added behind those already present; the list is not emptied first. An override
    // of GetElementClass must name a class derived from CNamedObject for the cast to hold.
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        AddTail(static_cast<CNamedObject*>(ar.ReadObject(GetElementClass())));
}

CNamedObject* CNamedObjectList::GetObjectAt(KTPosition pos) const {
    return static_cast<CNamedObject*>(GetAt(pos));
}

// Both texts of one element are tried before the next element, so a name match near the head wins
// over a description match further on.
KTPosition CNamedObjectList::FindByName(const char* text, bool byIdentifier) const {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        const KTPosition at = pos;
        const CNamedObject* object = static_cast<CNamedObject*>(GetNext(pos));
        if (!object)
            continue;
        if (byIdentifier) {
            if (SameText(object->GetIdentifierName(), text))
                return at;
        } else if (SameText(object->GetDescription(), text) || SameText(object->GetName(), text)) {
            return at;
        }
    }
    return nullptr;
}

int CNamedObjectList::IndexOf(const CNamedObject* object) const {
    int index = 0;
    // Null nodes are counted as well, so the index is the true place in the list.
    for (KTPosition pos = GetHeadPosition(); pos; ++index)
        if (GetNext(pos) == object)
            return index;
    return -1;
}

// Relies on the list being in strcmp order already, since it stops at the first greater
// description: "Green" into "Blue", "Red" passes "Blue" and goes before "Red". Capitals sort
// before small letters. The object must not be null.
KTPosition CNamedObjectList::InsertSorted(CNamedObject* object) {
    const KTString description = object->GetDescription();
    for (KTPosition pos = GetHeadPosition(); pos;) {
        const KTPosition at = pos;
        const CNamedObject* element = static_cast<CNamedObject*>(GetNext(pos));
        if (!element)
            continue;
        const int order = std::strcmp(element->GetDescription().GetString(), description.GetString());
        if (order == 0)
            return nullptr;
        if (order > 0)
            return InsertBefore(at, object);
    }
    return AddTail(object);
}

void CNamedObjectList::CopyFrom(const CNamedObjectList& other) {
    // Without this test the list would empty itself and then have nothing to copy.
    if (this == &other)
        return;
    RemoveAllAndFree(true);
    for (KTPosition pos = other.GetHeadPosition(); pos;)
        AddTail(other.GetNext(pos));
}

CNamedObjectList& CNamedObjectList::AppendClones(const CNamedObjectList& other) {
    // With two or more elements, a walk over the same list would keep meeting the clones it had
    // just appended and never end.
    if (this == &other)
        return *this;
    for (KTPosition pos = other.GetHeadPosition(); pos;) {
        const CNamedObject* object = static_cast<CNamedObject*>(other.GetNext(pos));
        AddTail(object ? object->Clone() : nullptr);
    }
    return *this;
}

void CNamedObjectList::AssignClones(const CNamedObjectList& other) {
    if (this == &other)
        return;
    RemoveAllAndFree(true);
    AppendClones(other);
}

// The old node is removed and a new one made, so pos is dead afterwards and the caller must go on
// with the returned position.
KTPosition CNamedObjectList::MoveToHead(KTPosition pos) {
    if (!pos)
        return nullptr;
    if (pos != GetHeadPosition()) {
        KTUndoObject* object = GetAt(pos);
        Hold keep(object);
        RemoveAt(pos);
        AddHead(object);
    }
    return GetHeadPosition();
}

KTPosition CNamedObjectList::MoveToTail(KTPosition pos) {
    if (!pos)
        return nullptr;
    if (pos != GetTailPosition()) {
        KTUndoObject* object = GetAt(pos);
        Hold keep(object);
        RemoveAt(pos);
        AddTail(object);
    }
    return GetTailPosition();
}

// Only the objects change places; both nodes stay, so positions held elsewhere remain usable.
// Between the two SetAt calls the first object is in neither node, which is why both are held. The
// earlier notification setting is restored rather than cleared, so a caller that had already
// turned notifications off keeps them off.
void CNamedObjectList::ExchangeSilently(KTPosition a, KTPosition b) {
    KTUndoObject* first = GetAt(a);
    KTUndoObject* second = GetAt(b);
    Hold keepFirst(first);
    Hold keepSecond(second);
    const int notificationsOff = GetNotificationsOff();
    SetNotificationsOff(1);
    {
        KTUndoSuppressor suppress;
        SetAt(a, second);
        SetAt(b, first);
    }
    SetNotificationsOff(notificationsOff);
}

KTPosition CNamedObjectList::SwapWithPrevious(KTPosition pos) {
    if (!pos)
        return nullptr;
    KTPosition previous = pos;
    GetPrev(previous);
    if (!previous)
        return pos;
    ExchangeSilently(previous, pos);
    return previous;
}

KTPosition CNamedObjectList::SwapWithNext(KTPosition pos) {
    if (!pos)
        return nullptr;
    KTPosition next = pos;
    GetNext(next);
    if (!next)
        return pos;
    ExchangeSilently(pos, next);
    return next;
}

// The result is no count: it is 1 even when nothing matched. A null object removes the null nodes.
int CNamedObjectList::RemoveAllOf(CNamedObject* object) {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        const KTPosition at = pos;
        if (GetNext(pos) == object)
            RemoveAt(at);
    }
    return 1;
}

CNamedObjectList* CNamedObjectList::Duplicate() const {
    // The copy is a plain CNamedObjectList, also when called on a derived list.
    auto* copy = new CNamedObjectList(10);
    copy->AppendClones(*this);
    return copy;
}

// Empties the list while it is still a C3DObjectList; the base destructor then repeats the call on
// an empty list.
C3DObjectList::~C3DObjectList() {
    RemoveAllAndFree(false);
}

bool C3DObjectList::HasAnimation() const {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        const CNamedObject* object = static_cast<CNamedObject*>(GetNext(pos));
        if (object && object->HasAnimation())
            return true;
    }
    return false;
}

double C3DObjectList::GetAnimationEndTime() const {
    double end = 0.0;
    for (KTPosition pos = GetHeadPosition(); pos;) {
        const CNamedObject* object = static_cast<CNamedObject*>(GetNext(pos));
        if (object)
            end = std::max(end, object->GetAnimationEndTime());
    }
    return end;
}
