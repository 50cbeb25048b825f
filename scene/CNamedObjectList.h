#pragma once
// Undoable lists of named objects: finding an element by description, name or identifier name, the
// index of an element, insertion in description order, copying with or without cloning, and moving
// elements within the list. C3DObjectList is the list of scene objects (children of an object, the
// scene's cameras and lights, preset light lists).

#include "foundation/KTString.h"
#include "foundation/KTUndoObjectUndoList.h"

class CNamedObject;

class CNamedObjectList : public KTUndoObjectUndoList {
    KT_DECLARE_DYNAMIC(CNamedObjectList)
public:
    explicit CNamedObjectList(int blockSize = 32);
    // Block size 32, sharing the other list's objects.
    CNamedObjectList(const CNamedObjectList& other);
    // A deep copy: every element of other cloned.
    CNamedObjectList& operator=(const CNamedObjectList& other);
    ~CNamedObjectList() override;

    // Storing: the count, then each element as an object reference. Loading appends each element, which
    // must be of the list's element class (or null).
    void Serialize(KTArchive& ar) override;
    // The class every element of the list is of.
    virtual const KTRuntimeClass* GetElementClass() const;

    CNamedObject* GetObjectAt(KTPosition pos) const;

    // Description, failing that name, equal to the text; with byIdentifier the identifier name. The
    // first match from the head; null when none.
    KTPosition FindByName(const char* text, bool byIdentifier) const;
    // Zero-based position of the first node holding exactly the object; -1 when absent.
    int IndexOf(const CNamedObject* object) const;
    // Keeps a list sorted by description: refused (null, nothing added) when the description is there.
    KTPosition InsertSorted(CNamedObject* object);
    // Removes all elements (recorded), then appends the other list's objects, shared.
    void CopyFrom(const CNamedObjectList& other);
    // Appends a clone of each of the other list's objects (nothing when other is this list).
    CNamedObjectList& AppendClones(const CNamedObjectList& other);
    // Removes all elements (recorded) and appends clones of the other's objects.
    void AssignClones(const CNamedObjectList& other);
    KTPosition MoveToHead(KTPosition pos);
    KTPosition MoveToTail(KTPosition pos);
    // Exchange the objects of two neighbouring nodes; nothing is recorded or notified.
    KTPosition SwapWithPrevious(KTPosition pos);
    KTPosition SwapWithNext(KTPosition pos);
    // Removes every node holding the object; 1.
    int RemoveAllOf(CNamedObject* object);
    // A new list (block size 10) of clones of the elements; the caller owns it.
    CNamedObjectList* Duplicate() const;

private:
    void ExchangeSilently(KTPosition a, KTPosition b);
};

class C3DObjectList : public CNamedObjectList {
    KT_DECLARE_DYNAMIC(C3DObjectList)
public:
    explicit C3DObjectList(int blockSize = 10) : CNamedObjectList(blockSize) {}
    C3DObjectList(const C3DObjectList& other) : CNamedObjectList(other) {}
    C3DObjectList& operator=(const C3DObjectList& other) = default;
    ~C3DObjectList() override;

    // True when some element has animation.
    bool HasAnimation() const;
    // The largest end time of the elements' animations, from 0.
    double GetAnimationEndTime() const;
};
