#pragma once
// KTNamedObject: an archivable record of two texts and a 32-bit value. KTNamedObjectList: a KTObList of
// such records kept sorted by the second text and searched by either text.

#include "foundation/KTObList.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"

#include <cstdint>

class KTNamedObject : public KTObject {
    KT_DECLARE_SERIAL(KTNamedObject)
    KTNamedObject() = default;
    KTNamedObject(const KTNamedObject& other);
    KTNamedObject& operator=(const KTNamedObject& other);
    ~KTNamedObject() override = default;

    // Record: version 1 (32 bits), the first text, the second text, the value (32 bits).
    void Serialize(KTArchive& ar) override;
    // Empties the second text and sets the value to 0; the first text stays.
    virtual void Reset();
    // A new object made by the copy constructor.
    virtual KTNamedObject* Clone() const;
    // A null text leaves the second text unchanged.
    virtual void SetSecondText(const char* text);

    KTString GetFirstText() const { return m_firstText; }
    KTString GetSecondText() const { return m_secondText; }

    // Comparisons by the second texts, byte-wise and case-sensitive.
    bool operator>(const KTNamedObject& other) const { return m_secondText.Compare(other.m_secondText) > 0; }
    bool operator==(const KTNamedObject& other) const {
        return m_secondText.Compare(other.m_secondText) == 0;
    }

    KTString m_firstText;  // secondary text, also searched by FindByText
    KTString m_secondText; // the key of a sorted list
    int32_t m_value = 0;
};

// Archives as a KTObList (count, then object references) and reports KTObList's class. Its elements are
// KTNamedObject pointers; only DeleteAll, CloneFrom and RemoveAndDelete delete them.
class KTNamedObjectList : public KTObList {
public:
    explicit KTNamedObjectList(int blockSize = 10) : KTObList(blockSize) {}
    KTNamedObjectList(const KTNamedObjectList& other);
    KTNamedObjectList& operator=(const KTNamedObjectList&) = delete;
    ~KTNamedObjectList() override = default;

    KTNamedObject* GetNamed(KTPosition& position) const {
        return static_cast<KTNamedObject*>(GetNext(position));
    }

    // First node (from the head) whose second text, or else first text, equals the text; null when none.
    KTPosition FindByText(const char* text) const;
    // Inserts in ascending order of the second text; null (nothing inserted) when that text is present.
    KTPosition AddSorted(KTNamedObject* element);
    // Empties this list and appends the other's element pointers (shared, not copied).
    void CopyFrom(const KTNamedObjectList& other);
    // DeleteAll, then appends a Clone of each element of the other list.
    void CloneFrom(const KTNamedObjectList& other);
    // Move the node's element to the head / tail; the new head / tail node, null for a null node.
    KTPosition MoveToHead(KTPosition position);
    KTPosition MoveToTail(KTPosition position);
    // Unlinks every node holding the element and deletes the element.
    bool RemoveAndDelete(KTNamedObject* element);
    // Deletes every element, then empties the list.
    void DeleteAll();
};
