#pragma once
// The undo manager: process-wide state over the active document's undo and redo stacks. Every user
// edit is bracketed as one step (BeginStep, the records made by the undo objects, EndStep); Undo
// reverts the newest step into a redo step, Redo does the reverse.
//
// Threads: unlocked; it belongs to the user-interface thread. Worker threads record nothing.

#include "foundation/KTUndoObject.h"

#include <cstdint>

struct KTPlex;

// One stack of undo records, newest at the head. Nodes come in pre-constructed blocks and are recycled
// through a free list; the blocks are freed when the stack is destroyed.
class KTUndoRecordList {
public:
    explicit KTUndoRecordList(int blockSize);
    KTUndoRecordList(const KTUndoRecordList&) = delete;
    KTUndoRecordList& operator=(const KTUndoRecordList&) = delete;
    // Frees every record (releasing their targets), then the blocks.
    ~KTUndoRecordList();

    // Frees every record: FreeUndoRecord and Release on each target, then clears it. Record and step
    // count become 0.
    void RemoveAll();

    // A cleared record as the new newest / oldest node.
    KTUndoData* AddHeadRecord();
    KTUndoData* AddTailRecord();
    // A copy of a record (no references taken) at either end.
    KTUndoData* AddHeadRecordCopy(const KTUndoData& record);
    KTUndoData* AddTailRecordCopy(const KTUndoData& record);
    // Newest / oldest record; null when empty.
    KTUndoData* GetHeadRecord() const;
    KTUndoData* GetTailRecord() const;
    // Clear the newest / oldest record (nothing is freed or released) and return its node.
    void RemoveHeadRecord();
    void RemoveTailRecord();

    // Walk from newest to oldest: GetNextRecord returns the record at pos and moves pos to the older one.
    KTPosition GetHeadPosition() const;
    KTUndoData* GetNextRecord(KTPosition& pos) const;

    // The maximum number of steps, read anew at every test; null or negative: no limit; 0 turns undo off.
    void SetLimitSource(const int32_t* limit) { m_stepLimit = limit; }
    const int32_t* GetLimitSource() const { return m_stepLimit; }

    int GetRecordCount() const { return m_recordCount; }
    int GetStepCount() const { return m_stepCount; }
    bool IsEmpty() const { return m_recordCount == 0; }

    // Before a new step: false when the limit is 0; drops the oldest steps while the limit is reached.
    bool ReserveStep();
    // Lowers the step count by 1 (a reserved step in which nothing was recorded).
    void GiveBackStep();
    // Free the records of the newest / oldest step.
    void DropNewestStep();
    void DropOldestStep();
    // Apply the newest step of this stack, recording the inverse into other (may be null).
    void ApplyUndoStep(KTUndoRecordList* other);
    void ApplyRedoStep(KTUndoRecordList* other);

private:
    struct Node {
        Node* next; // older
        Node* prev; // newer
        KTUndoData record;
    };

    Node* TakeNode();
    void ReturnNode(Node* node);
    void Unlink(Node* node);
    void RemoveNode(Node* node);
    // FreeUndoRecord and Release on the record's target, then Clear.
    static void FreeRecord(KTUndoData& record);
    void ApplyStep(KTUndoRecordList* other, bool redo);

    Node* m_head = nullptr; // newest
    Node* m_tail = nullptr; // oldest
    int m_recordCount = 0;
    Node* m_free = nullptr;
    KTPlex* m_blocks = nullptr;
    int m_blockSize;
    const int32_t* m_stepLimit = nullptr;
    int m_stepCount = 0;
};

// Process-wide undo state (not instantiated).
class UndoManager {
public:
    UndoManager() = delete;

    // Opens a step (or a nested one). caller, when given, is muted (active count 0) while the step is
    // open and set back to 1 when it closes.
    static bool BeginStep(const char* description, KTChangeListener* caller = nullptr);
    static void EndStep();
    static bool Undo();
    static bool Redo();
    static bool CanUndo();
    static bool CanRedo();

    // Drop the newest step of a stack without applying it.
    static bool DiscardUndoStep();
    static bool DiscardRedoStep();
    static bool DiscardUndoSteps(int count);
    static bool DiscardRedoSteps(int count);
    static bool ClearRedoStack();

    // Marks the previous caller closed (1) and the new one open (0).
    static void SetStepCaller(KTChangeListener* caller);
    static KTChangeListener* GetStepCaller();

    // true raises the counter by 1, false lowers it by 1 when above 0.
    static void ForceRecord(bool force);
    static bool IsNotForcingRecord();
    static unsigned GetForceRecordCount();
    static void SuppressRecording(bool suppress);
    static bool IsRecordingSuppressed();
    static unsigned GetSuppressionCount();

    // Installs the active document's stacks and step counter and resets the counters.
    static void Install(KTUndoRecordList* undoStack, KTUndoRecordList* redoStack, int32_t* stepCounter);
    // Forgets stacks and step counter and resets the counters.
    static void Reset();

    static KTUndoRecordList* GetUndoStack();
    static KTUndoRecordList* GetRedoStack();
    static int32_t* GetStepCounter();
    static unsigned GetNestingDepth();
    static bool IsUndoing();
    static bool IsRedoing();
};

// Loads the description from a string resource (0: empty), then BeginStep.
bool BeginUndoStepById(unsigned descriptionId, KTChangeListener* caller = nullptr);
// The description of the newest step of a stack; null when the stack holds no step.
const KTString* GetUndoStepDescription(const KTUndoRecordList* stack);

// Scoped brackets: raise the counter for the life of the object, lower it (not below 0) on every way out.
class KTUndoSuppressor {
public:
    KTUndoSuppressor() { UndoManager::SuppressRecording(true); }
    ~KTUndoSuppressor() { UndoManager::SuppressRecording(false); }
    KTUndoSuppressor(const KTUndoSuppressor&) = delete;
    KTUndoSuppressor& operator=(const KTUndoSuppressor&) = delete;
};

// A copy of an undo object made with recording suppressed, then managed (undo-enabled): the Clone of the
// scene's objects.
template <class T> T* KTNewManagedCopy(const T& object) {
    KTUndoSuppressor suppress;
    T* copy = new T(object);
    copy->EnableUndo();
    return copy;
}

class KTUndoForceRecord {
public:
    KTUndoForceRecord() { UndoManager::ForceRecord(true); }
    ~KTUndoForceRecord() { UndoManager::ForceRecord(false); }
    KTUndoForceRecord(const KTUndoForceRecord&) = delete;
    KTUndoForceRecord& operator=(const KTUndoForceRecord&) = delete;
};
