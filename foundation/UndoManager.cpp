/*
 * Keeps undo and redo history as two linked stacks of records and moves one step at a time between
 * them. A step is a run of neighbouring records whose oldest one carries the step marker; the
 * first recorded change is expected in the marker record itself, so a marker without a target
 * means an empty step. UndoManager works on whichever stacks Install gave it, all through the one
 * g_undo state. BeginStep puts the marker on the undo stack, targets add records, and EndStep
 * closes the step or removes it if empty. Undo and Redo then replay the newest step while a fresh
 * marker on the other stack collects the inverse.
 */
#include "foundation/UndoManager.h"

#include "foundation/KTPlex.h"

#include <new>

// ---------------------------------------------------------------------------------------------
// KTUndoRecordList

KTUndoRecordList::KTUndoRecordList(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {}

// RemoveAll only puts the nodes back on the free list, so used and spare nodes alike are still
// constructed and are destroyed here before their memory goes.
KTUndoRecordList::~KTUndoRecordList() {
    RemoveAll();
    // Every block holds m_blockSize constructed records.
    for (KTPlex* block = m_blocks; block; block = block->m_next) {
        Node* nodes = static_cast<Node*>(block->data());
        for (int i = 0; i < m_blockSize; ++i)
            nodes[i].~Node();
    }
    KTPlex::FreeChain(m_blocks);
}

// Serves from the free list and allocates a whole block only when that is empty. The node comes
// back cleared and unlinked; the caller links it and raises the record count.
KTUndoRecordList::Node* KTUndoRecordList::TakeNode() {
    if (!m_free) {
        KTPlex* block = KTPlex::Create(m_blocks, size_t(m_blockSize), sizeof(Node));
        Node* nodes = static_cast<Node*>(block->data());
        int constructed = 0;
        try {
            for (; constructed < m_blockSize; ++constructed)
                ::new (static_cast<void*>(&nodes[constructed])) Node{nullptr, nullptr, {}};
        } catch (...) {
            for (int i = 0; i < constructed; ++i)
                nodes[i].~Node();
            // The half-built block is taken out of the chain, since the destructor destroys
            // m_blockSize nodes in every block it finds there. Cutting m_next keeps the older
            // blocks from being freed along with it.
            m_blocks = block->m_next;
            block->m_next = nullptr;
            block->FreeDataChain();
            throw;
        }
        // Pushed from last to first so that nodes are handed out in memory order: with a block
        // size of 3, nodes 2, 1, 0 are pushed and 0, 1, 2 are taken.
        for (int i = m_blockSize - 1; i >= 0; --i) {
            nodes[i].next = m_free;
            m_free = &nodes[i];
        }
    }
    Node* node = m_free;
    m_free = node->next;
    node->next = node->prev = nullptr;
    node->record.Clear();
    return node;
}

void KTUndoRecordList::ReturnNode(Node* node) {
    node->record.Clear();
    node->prev = nullptr;
    node->next = m_free;
    m_free = node;
}

// Adjusts the neighbours, the ends and the record count, but not the step count. The record stays
// intact, so callers can still free its target afterwards.
void KTUndoRecordList::Unlink(Node* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_tail = node->prev;
    --m_recordCount;
}

void KTUndoRecordList::RemoveNode(Node* node) {
    Unlink(node);
    ReturnNode(node);
}

// Each record with a target accounts for one reference on it. FreeUndoRecord comes first because
// Release may destroy the target.
void KTUndoRecordList::FreeRecord(KTUndoData& record) {
    if (KTUndoObject* target = record.GetTarget()) {
        target->FreeUndoRecord(&record);
        target->Release();
    }
    record.Clear();
}

void KTUndoRecordList::RemoveAll() {
    // Each node leaves the stack before its target is released, so that whatever the release sets off
    // sees a consistent stack.
    while (Node* node = m_head) {
        Unlink(node);
        FreeRecord(node->record);
        ReturnNode(node);
    }
    m_stepCount = 0;
}

KTUndoData* KTUndoRecordList::AddHeadRecord() {
    Node* node = TakeNode();
    node->next = m_head;
    if (m_head)
        m_head->prev = node;
    else
        m_tail = node;
    m_head = node;
    ++m_recordCount;
    return &node->record;
}

KTUndoData* KTUndoRecordList::AddTailRecord() {
    Node* node = TakeNode();
    node->prev = m_tail;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_recordCount;
    return &node->record;
}

// FreeRecord will later release the copy's target as it does for any other record, so one
// reference must belong to the copy.
KTUndoData* KTUndoRecordList::AddHeadRecordCopy(const KTUndoData& record) {
    KTUndoData* copy = AddHeadRecord();
    copy->CopyFrom(record);
    return copy;
}

KTUndoData* KTUndoRecordList::AddTailRecordCopy(const KTUndoData& record) {
    KTUndoData* copy = AddTailRecord();
    copy->CopyFrom(record);
    return copy;
}

KTUndoData* KTUndoRecordList::GetHeadRecord() const {
    return m_head ? &m_head->record : nullptr;
}

KTUndoData* KTUndoRecordList::GetTailRecord() const {
    return m_tail ? &m_tail->record : nullptr;
}

// Meant for records without a target, as in EndStep and ApplyStep: a target's reference would stay
// unreleased. The step count is left to the caller.
void KTUndoRecordList::RemoveHeadRecord() {
    if (m_head)
        RemoveNode(m_head);
}

void KTUndoRecordList::RemoveTailRecord() {
    if (m_tail)
        RemoveNode(m_tail);
}

KTPosition KTUndoRecordList::GetHeadPosition() const {
    return reinterpret_cast<KTPosition>(m_head);
}

// A position is the node's address and null marks the end, so pos must not be null on entry.
KTUndoData* KTUndoRecordList::GetNextRecord(KTPosition& pos) const {
    Node* node = reinterpret_cast<Node*>(pos);
    pos = reinterpret_cast<KTPosition>(node->next);
    return &node->record;
}

// Makes room and counts the new step in one go. With a limit of 3 and 3 steps held, the oldest is
// dropped (2) and the new one counted (3). If the limit has since fallen to 2 with 5 steps held,
// four are dropped (1) and the count ends at 2. Without a limit source steps are not counted at
// all.
bool KTUndoRecordList::ReserveStep() {
    if (!m_stepLimit)
        return true;
    if (*m_stepLimit == 0)
        return false;
    // A negative limit keeps every step; they are counted so that a later limit applies at once.
    if (*m_stepLimit < 0) {
        ++m_stepCount;
        return true;
    }
    while (m_stepCount >= *m_stepLimit) {
        DropOldestStep();
        if (!m_head) {
            m_stepCount = 0;
            break;
        }
    }
    if (m_stepCount < *m_stepLimit)
        ++m_stepCount;
    return true;
}

void KTUndoRecordList::GiveBackStep() {
    if (m_stepCount > 0)
        --m_stepCount;
}

// With records a* b c* d from oldest to newest, where * is the marker, this frees a and b and
// stops because c, now the tail, starts the next step.
void KTUndoRecordList::DropOldestStep() {
    if (m_stepLimit && m_stepCount > 0)
        --m_stepCount;
    // The oldest record is the oldest step's first record; free up to the next step's first record.
    while (Node* node = m_tail) {
        Unlink(node);
        FreeRecord(node->record);
        ReturnNode(node);
        if (!m_tail || m_tail->record.IsStepMarker())
            break;
    }
}

void KTUndoRecordList::DropNewestStep() {
    if (m_stepLimit && m_stepCount > 0)
        --m_stepCount;
    while (Node* node = m_head) {
        // Read before FreeRecord, which clears the record and the marker with it. With a* b c* d
        // from oldest to newest, d and then c are freed, and a and b remain.
        bool first = node->record.IsStepMarker();
        Unlink(node);
        FreeRecord(node->record);
        ReturnNode(node);
        if (first)
            break;
    }
}

void KTUndoRecordList::ApplyUndoStep(KTUndoRecordList* other) {
    ApplyStep(other, false);
}

void KTUndoRecordList::ApplyRedoStep(KTUndoRecordList* other) {
    ApplyStep(other, true);
}

// Replays the newest step from its newest record back to its marker, so changes are reverted in
// the opposite order to that in which they were made. Targets run in the middle and may add
// records to other. With other null the step is applied but no inverse is kept.
void KTUndoRecordList::ApplyStep(KTUndoRecordList* other, bool redo) {
    // A redo step takes its place on other before other's new marker exists, so that dropping other's
    // oldest steps can never reach the marker.
    if (m_head && redo && other)
        other->ReserveStep();
    KTUndoData* marker = nullptr;
    if (other) {
        // The marker must be there before any target runs, so that it ends up as the oldest record
        // of the inverse step.
        marker = other->AddHeadRecord();
        marker->SetStepMarker(true);
    }
    KTString description;
    if (m_head) {
        if (!redo && m_stepLimit && m_stepCount > 0)
            --m_stepCount;
        while (Node* node = m_head) {
            KTUndoData& record = node->record;
            bool first = record.IsStepMarker();
            // Overwritten on each pass, so the text that remains is that of the marker record,
            // where BeginStep stored it; it then names the inverse step.
            description = record.GetDescription();
            if (KTUndoObject* target = record.GetTarget()) {
                if (redo)
                    target->ApplyRedo(&record);
                else
                    target->ApplyUndo(&record);
                // The target is notified while the record's reference still holds it; Release
                // comes last because it may destroy the target.
                target->FreeUndoRecord(&record);
                target->NotifyChange(redo ? KT_CHANGE_REDONE : KT_CHANGE_UNDONE, nullptr);
                target->NotifyChange(KT_CHANGE_UNDONE_OR_REDONE, nullptr);
                target->Release();
            }
            // The node may have moved while the target ran; it is still this stack's.
            RemoveNode(node);
            if (first)
                break;
        }
    }
    if (marker) {
        if (marker->GetTarget()) {
            marker->SetDescription(description);
        } else {
            // Nothing was recorded: the marker is still the newest record of other.
            other->RemoveHeadRecord();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// UndoManager

namespace {

// The stacks and the counter belong to whoever installed them and are not freed here. A depth of 0
// means no open step; suppression and forceRecord are counts, so their brackets can nest.
struct UndoState {
    KTUndoRecordList* undoStack = nullptr;
    KTUndoRecordList* redoStack = nullptr;
    int32_t* stepCounter = nullptr;
    unsigned depth = 0;
    unsigned suppression = 0;
    unsigned forceRecord = 0;
    bool undoing = false;
    bool redoing = false;
    KTChangeListener* caller = nullptr;
};

UndoState g_undo;

// Sets a flag for the life of the object and clears it on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    // Writes false and not the earlier value, so scopes on the same flag must not be nested.
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

// True does not always mean that a step was opened: while undoing, redoing or suppressed the call
// does nothing, and a nested call only raises the depth, ignoring its description and caller.
// False means that no undo stack or counter is installed.
bool UndoManager::BeginStep(const char* description, KTChangeListener* caller) {
    if (g_undo.undoing || g_undo.redoing || g_undo.suppression > 0)
        return true;
    if (!g_undo.undoStack || !g_undo.stepCounter)
        return false;
    if (g_undo.depth > 0) {
        ++g_undo.depth;
        return true;
    }
    if (!g_undo.undoStack->ReserveStep()) {
        if (g_undo.redoStack) {
            // Releasing targets can run their code; with suppression raised, a BeginStep or
            // EndStep called from there returns at once.
            KTUndoSuppressor suppress;
            g_undo.redoStack->RemoveAll();
        }
        KTUndoSuppressor suppress;
        g_undo.undoStack->RemoveAll();
        // No step opens, so no EndStep will close one: the caller is not muted.
        SetStepCaller(nullptr);
        return true;
    } else {
        ++g_undo.depth;
        KTUndoData* head = g_undo.undoStack->GetHeadRecord();
        // A marker left without a target is reused, so that no second empty one is stacked on it.
        KTUndoData* marker = head && !head->GetTarget() ? head : g_undo.undoStack->AddHeadRecord();
        marker->SetStepMarker(true);
        marker->SetDescription(KTString(description ? description : ""));
        // Rises with each outermost step, undo and redo, and is not lowered when EndStep finds the
        // step empty.
        ++*g_undo.stepCounter;
        // The redo records start from the state before this edit and would no longer fit after it.
        if (g_undo.redoStack) {
            KTUndoSuppressor suppress;
            g_undo.redoStack->RemoveAll();
        }
    }
    SetStepCaller(caller);
    return true;
}

// Only the outermost call closes the step: two BeginStep and two EndStep calls take the depth
// through 1, 2, 1, 0. The early exits mirror those of BeginStep, so both calls of a pair must see
// the same suppression state; a suppressor raised inside the step has to end before it.
void UndoManager::EndStep() {
    if (g_undo.undoing || g_undo.redoing || g_undo.suppression > 0 || !g_undo.undoStack ||
        !g_undo.stepCounter)
        return;
    if (g_undo.depth > 1) {
        --g_undo.depth;
        return;
    }
    if (g_undo.depth == 0)
        return;
    g_undo.depth = 0;
    g_undo.suppression = 0;
    // Drops any force brackets still open; their later ForceRecord(false) does nothing at 0.
    g_undo.forceRecord = 0;
    KTUndoRecordList* stack = g_undo.undoStack;
    KTUndoData* head = stack->GetHeadRecord();
    if (head && !head->GetTarget() && head->IsStepMarker()) {
        // Nothing was recorded in the step: its marker goes and the reserved step is given back.
        stack->RemoveHeadRecord();
        stack->GiveBackStep();
    }
    if (g_undo.caller)
        g_undo.caller->SetActiveCount(1);
    g_undo.caller = nullptr;
}

// True means that a stack and counter are installed, not that something was undone; CanUndo tells
// that beforehand. Without a redo stack the step is undone for good.
bool UndoManager::Undo() {
    if (!g_undo.undoStack || !g_undo.stepCounter)
        return false;
    ++*g_undo.stepCounter;
    FlagScope undoing(g_undo.undoing);
    g_undo.undoStack->ApplyUndoStep(g_undo.redoStack);
    return true;
}

bool UndoManager::Redo() {
    if (!g_undo.redoStack || !g_undo.stepCounter)
        return false;
    ++*g_undo.stepCounter;
    FlagScope redoing(g_undo.redoing);
    // The depth reads 1 during the redo, as inside an open step, and returns to 0 even if a target
    // throws. BeginStep and EndStep leave it alone because redoing is set.
    struct DepthScope {
        DepthScope() { g_undo.depth = 1; }
        ~DepthScope() { g_undo.depth = 0; }
    } depth;
    g_undo.redoStack->ApplyRedoStep(g_undo.undoStack);
    return true;
}

// Any record counts, including the marker of an open step that has recorded nothing yet.
bool UndoManager::CanUndo() {
    return g_undo.undoStack && g_undo.undoStack->GetHeadRecord();
}

bool UndoManager::CanRedo() {
    return g_undo.redoStack && g_undo.redoStack->GetHeadRecord();
}

bool UndoManager::DiscardUndoStep() {
    if (!g_undo.undoStack)
        return false;
    // Set although nothing is applied: BeginStep and EndStep calls made by the released targets
    // then have no effect.
    FlagScope undoing(g_undo.undoing);
    g_undo.undoStack->DropNewestStep();
    return true;
}

bool UndoManager::DiscardRedoStep() {
    if (!g_undo.redoStack)
        return false;
    FlagScope redoing(g_undo.redoing);
    g_undo.redoStack->DropNewestStep();
    return true;
}

// Still true when count exceeds the steps held, since discarding from an empty stack succeeds;
// false only without a stack.
bool UndoManager::DiscardUndoSteps(int count) {
    for (int i = 0; i < count; ++i) {
        if (!DiscardUndoStep())
            return false;
    }
    return true;
}

bool UndoManager::DiscardRedoSteps(int count) {
    for (int i = 0; i < count; ++i) {
        if (!DiscardRedoStep())
            return false;
    }
    return true;
}

bool UndoManager::ClearRedoStack() {
    if (!g_undo.redoStack)
        return false;
    KTUndoSuppressor suppress;
    g_undo.redoStack->RemoveAll();
    return true;
}

// The old caller is set to 1 before the new one is set to 0, so passing the same caller again
// leaves it muted.
void UndoManager::SetStepCaller(KTChangeListener* caller) {
    if (g_undo.caller)
        g_undo.caller->SetActiveCount(1);
    g_undo.caller = caller;
    if (caller)
        caller->SetActiveCount(0);
}

KTChangeListener* UndoManager::GetStepCaller() {
    return g_undo.caller;
}

void UndoManager::ForceRecord(bool force) {
    if (force)
        ++g_undo.forceRecord;
    else if (g_undo.forceRecord > 0)
        --g_undo.forceRecord;
}

bool UndoManager::IsNotForcingRecord() {
    return g_undo.forceRecord == 0;
}

unsigned UndoManager::GetForceRecordCount() {
    return g_undo.forceRecord;
}

// Each true needs its own false. A count above 0 stops BeginStep and EndStep, but Undo and Redo do
// not test it.
void UndoManager::SuppressRecording(bool suppress) {
    if (suppress)
        ++g_undo.suppression;
    else if (g_undo.suppression > 0)
        --g_undo.suppression;
}

bool UndoManager::IsRecordingSuppressed() {
    return g_undo.suppression > 0;
}

unsigned UndoManager::GetSuppressionCount() {
    return g_undo.suppression;
}

// Keeps only the pointers, so the stacks and counter must live until Reset or the next Install.
// With the depth back at 0, an EndStep for a step opened earlier does nothing.
void UndoManager::Install(KTUndoRecordList* undoStack, KTUndoRecordList* redoStack, int32_t* stepCounter) {
    g_undo.undoStack = undoStack;
    g_undo.redoStack = redoStack;
    g_undo.stepCounter = stepCounter;
    g_undo.depth = 0;
    g_undo.suppression = 0;
    g_undo.forceRecord = 0;
}

void UndoManager::Reset() {
    g_undo.undoStack = nullptr;
    g_undo.redoStack = nullptr;
    g_undo.stepCounter = nullptr;
    g_undo.depth = 0;
    g_undo.suppression = 0;
    g_undo.forceRecord = 0;
}

KTUndoRecordList* UndoManager::GetUndoStack() {
    return g_undo.undoStack;
}

KTUndoRecordList* UndoManager::GetRedoStack() {
    return g_undo.redoStack;
}

int32_t* UndoManager::GetStepCounter() {
    return g_undo.stepCounter;
}

unsigned UndoManager::GetNestingDepth() {
    return g_undo.depth;
}

bool UndoManager::IsUndoing() {
    return g_undo.undoing;
}

bool UndoManager::IsRedoing() {
    return g_undo.redoing;
}

bool BeginUndoStepById(unsigned descriptionId, KTChangeListener* caller) {
    KTString text;
    if (descriptionId != 0)
        text.LoadString(descriptionId);
    return UndoManager::BeginStep(text, caller);
}

// The marker is the oldest record of its step, so the walk may pass several records first. The
// result points into the record and holds only while that record stays on the stack.
const KTString* GetUndoStepDescription(const KTUndoRecordList* stack) {
    if (!stack)
        return nullptr;
    for (KTPosition pos = stack->GetHeadPosition(); pos;) {
        const KTUndoData* record = stack->GetNextRecord(pos);
        if (record->IsStepMarker())
            return &record->GetDescription();
    }
    return nullptr;
}
