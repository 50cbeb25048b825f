#pragma once
// An undoable doubly-linked list of undo objects. Every insertion, removal and replacement is recorded
// under the list's change codes (700-707), reversed by ApplyUndo / ApplyRedo and announced to the
// list's listeners with the element concerned as data. The list holds one reference on each element.

#include "foundation/KTListCore.h"
#include "foundation/KTUndoObject.h"

// Change codes of the list.
enum : int {
    KT_UNDO_LIST_ADD_HEAD = 700,
    KT_UNDO_LIST_ADD_TAIL = 701,
    KT_UNDO_LIST_INSERT_AFTER = 702,
    KT_UNDO_LIST_INSERT_BEFORE = 703,
    KT_UNDO_LIST_REMOVE_AT = 704,
    KT_UNDO_LIST_REMOVE_HEAD = 705,
    KT_UNDO_LIST_REMOVE_TAIL = 706,
    KT_UNDO_LIST_SET_AT = 707,
    KT_UNDO_LIST_REVERSE = 708,
};

class KTUndoObjectUndoList : public KTUndoObject {
    KT_DECLARE_SERIAL(KTUndoObjectUndoList)
public:
    explicit KTUndoObjectUndoList(int blockSize = 32);
    KTUndoObjectUndoList(const KTUndoObjectUndoList&) = delete;
    KTUndoObjectUndoList& operator=(const KTUndoObjectUndoList&) = delete;
    // Removes every element with recording suppressed.
    ~KTUndoObjectUndoList() override;

    // Storing: the count, then each element as an object reference from head to tail. Loading: the
    // count, then that many references, each appended with AddTail.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;

    KTPosition AddHead(KTUndoObject* element);
    KTPosition AddTail(KTUndoObject* element);
    // A null position or the head: AddHead.
    KTPosition InsertBefore(KTPosition pos, KTUndoObject* element);
    // A null position or the tail: AddTail. Recorded with the merge flag.
    KTPosition InsertAfter(KTPosition pos, KTUndoObject* element);
    void RemoveAt(KTPosition pos);
    // The element stays alive only while someone else (such as the record just made) holds a reference.
    // Null, with nothing recorded, when the list is empty.
    KTUndoObject* RemoveHead();
    KTUndoObject* RemoveTail();
    // Replaces the element of a node.
    void SetAt(KTPosition pos, KTUndoObject* element);
    // Reverses the order of the nodes in place, recorded as one step that reverses it again.
    void Reverse();

    int GetCount() const { return m_list.GetCount(); }
    bool IsEmpty() const { return m_list.IsEmpty(); }
    KTPosition GetHeadPosition() const { return m_list.GetHeadPosition(); }
    KTPosition GetTailPosition() const { return m_list.GetTailPosition(); }
    KTUndoObject* GetHead() const { return m_list.GetHead(); }
    KTUndoObject* GetTail() const { return m_list.GetTail(); }
    KTUndoObject* GetAt(KTPosition pos) const { return m_list.GetAt(pos); }
    KTUndoObject* GetNext(KTPosition& pos) const { return m_list.GetNext(pos); }
    KTUndoObject* GetPrev(KTPosition& pos) const { return m_list.GetPrev(pos); }
    // Null when the index is negative or not below the count.
    KTPosition FindIndex(int index) const { return m_list.FindIndex(index); }
    // First node after start (or from the head) holding the element.
    KTPosition Find(KTUndoObject* element, KTPosition start = nullptr) const {
        return m_list.Find(element, start);
    }
    // Zero-based; -1 when absent.
    int GetIndex(KTUndoObject* element) const;
    // Zero-based; -1 when the node is not the list's. The last node asked for is remembered with its
    // index, kept through later changes, and the walk starts from it as well as from both ends.
    int GetPositionIndex(KTPosition pos) const;
    // Counts every change of the list's nodes (insertions, removals, replacements), notified or not,
    // so that an index kept beside the list can tell whether it is still current.
    uint32_t GetChangeCount() const { return m_changeCount; }

    void AddListenerToAll(KTChangeListener* listener);
    void RemoveListenerFromAll(KTChangeListener* listener);

    // Removes every element from the tail as RemoveTail does; unless record is set, recording is
    // suppressed meanwhile. Every element is released either way.
    void RemoveAllAndFree(bool record);

private:
    bool RecordChange(int code, int index, KTUndoObject* element, bool merge);
    void Apply(KTUndoData* record);
    // Counts a change of the nodes: a node inserted at index (delta 1) or the node removed from it
    // (delta -1), the remembered index following; any other change forgets it.
    void CountChange(int index = 0, int delta = 0, KTPosition removed = nullptr);
    void CountChangeForgettingIndex() { ++m_changeCount; }

    ktdetail::KTListCore<KTUndoObject*> m_list;
    uint32_t m_changeCount = 0;
    // The node last asked for and its index, current while m_knownAt is the change count.
    mutable KTPosition m_knownPos = nullptr;
    mutable int m_knownIndex = 0;
    mutable uint32_t m_knownAt = 0;
};
