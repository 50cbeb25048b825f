#pragma once
// An undoable growable array of undo objects. Replacements, insertions and removals are recorded under
// the array's change codes (600-602), reversed by ApplyUndo / ApplyRedo and announced to the array's
// listeners. The array holds one reference on each element it stored through those operations.

#include "foundation/KTPointerArrayCore.h"
#include "foundation/KTUndoObject.h"

// Change codes of the array.
enum : int {
    KT_UNDO_ARRAY_SET_AT = 600,
    KT_UNDO_ARRAY_INSERT_AT = 601,
    KT_UNDO_ARRAY_REMOVE_AT = 602,
};

class KTUndoObjectUndoArray : public KTUndoObject {
    KT_DECLARE_SERIAL(KTUndoObjectUndoArray)
public:
    KTUndoObjectUndoArray();
    KTUndoObjectUndoArray(const KTUndoObjectUndoArray&) = delete;
    KTUndoObjectUndoArray& operator=(const KTUndoObjectUndoArray&) = delete;
    // Frees the pointer array; elements still held are not released (owners empty the array first).
    ~KTUndoObjectUndoArray() override;

    // Storing: the count, then each element as an object reference (null slots as null references).
    // Loading: the count, then each element read and referenced (no record, no notification).
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;

    int GetSize() const { return m_array.GetSize(); }
    int GetUpperBound() const { return m_array.GetUpperBound(); }
    int GetMaxSize() const { return m_array.GetMaxSize(); }
    int GetGrowBy() const { return m_array.GetGrowBy(); }
    bool IsEmpty() const { return m_array.IsEmpty(); }
    // The index must be below the size (not checked).
    KTUndoObject* GetAt(int index) const { return m_array.GetAt(index); }
    KTUndoObject* operator[](int index) const { return m_array.GetAt(index); }
    KTUndoObject* const* GetData() const { return m_array.GetData(); }

    // Resizes without recording, notifying or releasing (grow-by -1 keeps the stored one). New slots
    // are null; growing past the capacity allocates max(n, capacity + step).
    void SetSize(int size, int growBy = -1) { m_array.SetSize(size, growBy); }
    // Grows to index + 1 when needed, then SetAt.
    void SetAtGrow(int index, KTUndoObject* element);
    // Replaces the element at index (recorded, notified with the new element).
    void SetAt(int index, KTUndoObject* element);
    // Inserts at index; an index at or past the size grows the array to index + 1 (the gap stays null).
    // Recorded with the merge flag.
    void InsertAt(int index, KTUndoObject* element);
    // Removes the element at index (recorded, notified with the index).
    void RemoveAt(int index);
    // Removes from the last element to the first (recording suppressed unless record is set), then
    // frees the array.
    void RemoveAll(bool record);
    // Copy the element pointers of another array without references, records or notifications.
    int Append(const KTUndoObjectUndoArray& other) { return m_array.Append(other.m_array); }
    void Copy(const KTUndoObjectUndoArray& other) { m_array.Copy(other.m_array); }
    // Shrinks the capacity to the size.
    void FreeExtra() { m_array.FreeExtra(); }

    void AddListenerToAll(KTChangeListener* listener);
    void RemoveListenerFromAll(KTChangeListener* listener);

private:
    bool RecordChange(int code, int index, KTUndoObject* element, bool merge);
    void Apply(KTUndoData* record);

    KTPointerArrayCore<KTUndoObject*> m_array;
};
