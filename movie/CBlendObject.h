#pragma once
// CBlendObject: a value with a position along a blend list, the root of the colour classes and of the
// colour and normal maps. CBlendObjectList keeps blend objects sorted by position; CBlendListObject is a
// blend object that owns such a list of stops.

#include "foundation/KTObject.h"

class CColor;
class CSVector;
class CVector;

class CBlendObject : public KTObject {
    KT_DECLARE_SERIAL(CBlendObject)
    CBlendObject() = default;
    explicit CBlendObject(float position) : m_position(position) {}

    void Serialize(KTArchive& ar) override;

    // A new object of the same class holding the same values.
    virtual CBlendObject* Clone() const;
    // Colour at a surface point of the float and the double shading path; false when this value has none.
    virtual bool ColorAtF(void* context, const CSVector& point, CColor& out);
    virtual bool ColorAt(void* context, const CVector& point, CColor& out);
    // Adds a normal perturbation scaled by amount; false when this value gives none.
    virtual bool NormalAtF(void* context, const CSVector& point, float amount, CSVector& normal);
    virtual bool NormalAt(void* context, const CVector& point, double amount, CVector& normal);
    virtual bool IsPlain() const;

    float GetPosition() const { return m_position; }
    void SetPosition(float position) { m_position = position; }

    float m_position = 0.0f;
};

#include "foundation/KTObList.h"

// Blend objects sorted by position (ascending; equal positions keep their insertion order). The list
// does not own its objects; its owner does.
class CBlendObjectList : public KTObList {
public:
    explicit CBlendObjectList(int blockSize = 32) : KTObList(blockSize) {}

    static CBlendObject* ObjectAt(KTPosition pos, const CBlendObjectList& list) {
        return static_cast<CBlendObject*>(list.GetAt(pos));
    }

    // The first object (from the head) whose position lies less than 0.001 from position, else null.
    virtual CBlendObject* FindAt(float position) const;
    // The stops around position: next is the first at or after it, previous the one before next; both
    // are the same stop at either end and when a stop lies exactly on position. Both null for an empty
    // list.
    virtual void FindBracket(float position, CBlendObject*& next, CBlendObject*& previous) const;

    // Before the first object whose position is strictly greater; at the tail when there is none.
    KTPosition InsertSorted(CBlendObject* object);
    // Unlinks object when listed, then inserts it by position.
    KTPosition Reinsert(CBlendObject* object);
    // Deletes every object, then empties the list.
    void DeleteAll();
    // Empties this list (without deleting) and appends a clone of every object of other.
    void CopyFrom(const CBlendObjectList& other);
    // Appends clones of other's objects.
    void AppendCopies(const CBlendObjectList& other);
    // One pass moving a stop whose position grew to its place (not a full sort).
    void BubbleForward();
    // The mirror pass from the tail, for a stop whose position shrank.
    void BubbleBackward();
    // Stable sort by ascending position.
    void SortByPosition();
    // Moves the object of that node to the head or tail; answers the new head or tail node.
    KTPosition MoveToHead(KTPosition pos);
    KTPosition MoveToTail(KTPosition pos);
};

// A blend object owning a list of stops sorted by position; the base of the colour and normal maps.
class CBlendListObject : public CBlendObject {
    KT_DECLARE_SERIAL(CBlendListObject)
    CBlendListObject() : m_stops(10) {}
    CBlendListObject(const CBlendListObject& other);
    CBlendListObject& operator=(const CBlendListObject& other);
    ~CBlendListObject() override;

    // Version 1, the position, then the stops as a list of objects (each with its class).
    void Serialize(KTArchive& ar) override;
    CBlendObject* Clone() const override;

    KTPosition InsertSorted(CBlendObject* stop) { return m_stops.InsertSorted(stop); }
    // Appends without sorting (for callers building a list that is already in order).
    KTPosition AddStop(CBlendObject* stop) { return m_stops.AddTail(stop); }
    // Unlinks the stop (not deleted); false when it is not listed.
    bool RemoveStop(CBlendObject* stop);
    // Unlinks the stop and inserts it again by position; false when it is not listed.
    bool ResortStop(CBlendObject* stop);
    // Unlinks and deletes the stop; false when it is not listed.
    bool DeleteStop(CBlendObject* stop);
    void DeleteStops() { m_stops.DeleteAll(); }

    CBlendObjectList& GetStops() { return m_stops; }
    const CBlendObjectList& GetStops() const { return m_stops; }
    int GetStopCount() const { return m_stops.GetCount(); }

protected:
    CBlendObjectList m_stops;
};
