#pragma once
// CKeyFrameList: the common base of all key lists — an undoable list of keys kept in ascending order of
// start time, with a label. It finds the key at a time, the pair of keys that bracket a time, creates
// and inserts keys, and defines the evaluation that each subclass implements.
//
// Bracketing keeps the results of a walk from the first key but finds the pair by binary search over
// an index of the keys in list order; the index is rebuilt whenever the list's nodes or any key time
// changed, and a list whose keys are not in order is walked as it stands.
//
// Threads: the bracketing index is a cache that even the const lookups rebuild, so one list is evaluated
// by one thread at a time; different lists may be evaluated on different threads. The renderers keep to
// this: the caller's thread evaluates the animation and fills the render transforms before any worker
// starts, and the workers only read the results.

#include <cstdint>
#include <vector>

#include "foundation/KTObArray.h"
#include "foundation/KTString.h"
#include "foundation/KTUndoObjectUndoList.h"
#include "scene/KTKeyFrame.h"

class CKeyFrameList : public KTUndoObjectUndoList {
    KT_DECLARE_SERIAL(CKeyFrameList)
public:
    explicit CKeyFrameList(int blockSize = 10);
    // Block size 32; the label and a clone of each key.
    CKeyFrameList(const CKeyFrameList& other);
    // Unless the same list: removes every key, then copies the label and appends clones.
    CKeyFrameList& operator=(const CKeyFrameList& other);
    ~CKeyFrameList() override;

    // Keeps only the first key and moves it to time 0.
    virtual void RemoveAnimation();
    // The first key, in list order, whose span contains the time; null when none.
    virtual KTKeyFrame* KeyAtTime(float t);
    // The bracketing pair; the list must not be empty.
    virtual void BracketKeys(float t, KTKeyFrame*& after, KTKeyFrame*& before);
    virtual bool AlwaysTrue(double value);
    // Evaluates the list into the subclass's value; true when the value changed. The base answers true.
    virtual bool Evaluate(double t, void* value);
    // A new, not yet inserted key for the time; the base has none.
    virtual KTKeyFrame* NewKeyAt(double t);
    // Clones the template, gives the clone the time as start and end, inserts it sorted.
    virtual KTKeyFrame* CreateKeyAt(KTKeyFrame* keyTemplate, double t);
    // NewKeyAt, inserted sorted; null and nothing inserted when there is none.
    virtual KTKeyFrame* CreateAndInsert(double t);
    // Called after keys were removed or moved by a command.
    virtual void OnKeysChanged();
    // The class every key of the list is of; a stored key of another class does not load.
    virtual const KTRuntimeClass* GetKeyClass() const;

    // Before the first key with a strictly later start time, else at the tail.
    KTPosition InsertSorted(KTKeyFrame* key);
    // The largest end time, and 0 when the list is empty or every end time is negative.
    double GetEndTime() const;
    void ScaleTimes(double f);

    const KTString& GetLabel() const { return m_label; }
    void SetLabel(const KTString& label) { m_label = label; }

    int GetKeyCount() const { return int(Keys().size()); }
    // Keys by position in list order (null outside the list).
    KTKeyFrame* GetKey(int index) const;
    KTKeyFrame* GetFirstKey() const;
    KTKeyFrame* GetLastKey() const;

    void Serialize(KTArchive& ar) override;

    // Playback hints for several lists at once, in two steps: PrefetchIndex starts loading the index
    // around the latest bracketing, PrefetchKeys (once that has arrived) the keys an evaluation there
    // reads (the first and the four around it), keyBytes each. Neither changes anything,
    // and a stale index only makes them load what is not needed.
    void PrefetchIndex() const;
    void PrefetchKeys(size_t keyBytes) const;
    // Starts loading the cache lines of bytes bytes from p.
    static void PrefetchBytes(const void* p, size_t bytes) {
        const char* c = static_cast<const char*>(p);
        for (size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(c + offset);
    }

protected:
    // The bracketing of BracketKeys as positions in list order; false for an empty list.
    bool BracketIndexes(float t, int& after, int& before) const;
    // The keys in list order (valid until the list or a key time changes).
    const std::vector<KTKeyFrame*>& Keys() const;
    // Removes every key (recorded while a step is open).
    void RemoveAllKeys();
    void AppendClonesOf(const CKeyFrameList& other);

private:
    void RebuildIndex() const;

    KTString m_label;
    mutable std::vector<KTKeyFrame*> m_index;
    mutable std::vector<double> m_startTimes; // of the keys in m_index, searched without touching the keys
    mutable size_t m_lastFound = 0;           // the latest bracketing's position in m_startTimes
    mutable bool m_indexSorted = true;
    mutable bool m_indexValid = false;
    mutable uint64_t m_indexGeneration = 0;
    mutable uint32_t m_indexListChanges = 0;
};

// The key lists of an object tree, for the time line and the key dialogs. It does not own the lists.
class CKeyFrameListArray : public KTObArray {
public:
    CKeyFrameListArray() = default;
    CKeyFrameListArray(const CKeyFrameListArray& other);
    CKeyFrameListArray& operator=(const CKeyFrameListArray& other);
    ~CKeyFrameListArray() override;

    CKeyFrameList* GetList(int index) const;
};
