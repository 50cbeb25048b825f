/*
 * Keeps keys in a list and answers time lookups through a cache beside it: the key pointers in
 * list order and a parallel array of their start times. Positional and bracketing lookups go
 * through Keys(), which rebuilds the cache when the list's change count or the key-time generation
 * has moved on. BracketIndexes then picks the neighbouring keys, by search when the starts ascend
 * and by a walk when they do not, and remembers a searched position for the next call and the
 * prefetch hints. Insertion goes by a key's own start time, which therefore has to be set first.
 */
#include "scene/CKeyFrameList.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

namespace {

// The position of the first of n ascending values that is not below t (n when none). Free of branches
// on the data, so that scattered times cost no mispredictions.
size_t FirstNotBefore(const double* values, size_t n, double t) {
    // n must be at least 1, because the last line reads *base even when the loop does not run.
    // With values {0, 1, 2, 3} and t = 1.5, the probe at 2 leaves base alone, the probe at 1 moves
    // it there, and the final test adds 1, giving position 2.
    const double* base = values;
    while (n > 1) {
        const size_t half = n / 2;
        base = (base[half] < t) ? base + half : base;
        n -= half;
    }
    return size_t(base - values) + (*base < t ? 1 : 0);
}

} // namespace

KT_IMPLEMENT_SERIAL(CKeyFrameList, KTUndoObjectUndoList, KT_VERSIONABLE_SCHEMA | 1)

CKeyFrameList::CKeyFrameList(int blockSize) : KTUndoObjectUndoList(blockSize) {}

CKeyFrameList::CKeyFrameList(const CKeyFrameList& other) : KTUndoObjectUndoList(32), m_label(other.m_label) {
    AppendClonesOf(other);
}

CKeyFrameList& CKeyFrameList::operator=(const CKeyFrameList& other) {
    // Without this test RemoveAllKeys would empty the source before it could be cloned.
    if (this != &other) {
        RemoveAllKeys();
        m_label = other.m_label;
        AppendClonesOf(other);
    }
    return *this;
}

CKeyFrameList::~CKeyFrameList() {
    RemoveAllAndFree(false);
}

// Null nodes are missing from Keys(), so the copy can have fewer nodes than the source.
void CKeyFrameList::AppendClonesOf(const CKeyFrameList& other) {
    // Copied first: other may share keys with this list.
    std::vector<KTKeyFrame*> keys = other.Keys();
    for (KTKeyFrame* key : keys)
        AddTail(key->Clone());
}

void CKeyFrameList::RemoveAllKeys() {
    while (GetCount() > 0)
        RemoveTail();
}

void CKeyFrameList::RebuildIndex() const {
    m_index.clear();
    m_index.reserve(size_t(GetCount()));
    for (KTPosition pos = GetHeadPosition(); pos;)
        if (KTUndoObject* key = GetNext(pos))
            m_index.push_back(static_cast<KTKeyFrame*>(key));
    m_startTimes.resize(m_index.size());
    m_indexSorted = true;
    // Runs to the end even after finding disorder, since BracketIndexes reads m_startTimes in both
    // modes. Equal starts count as ascending; a NaN does not, as it would mislead the search.
    for (size_t i = 0; i < m_index.size(); ++i) {
        const double start = m_index[i]->GetStartTime();
        m_startTimes[i] = start;
        if (std::isnan(start) || (i > 0 && !(start >= m_startTimes[i - 1])))
            m_indexSorted = false;
    }
    // Keys() compares these stamps. The generation belongs to the key class and not to this list,
    // so a time change in another list can cause a rebuild here too. m_lastFound is left alone,
    // because its users check or clamp it.
    m_indexGeneration = KTKeyFrame::GetTimeGeneration();
    m_indexListChanges = GetChangeCount();
    m_indexValid = true;
}

const std::vector<KTKeyFrame*>& CKeyFrameList::Keys() const {
    const bool current = m_indexValid && m_indexGeneration == KTKeyFrame::GetTimeGeneration() &&
                         m_indexListChanges == GetChangeCount();
    if (!current)
        RebuildIndex();
    return m_index;
}

void CKeyFrameList::PrefetchIndex() const {
    const size_t n = m_index.size();
    if (n == 0 || m_startTimes.size() != n)
        return;
    // The clamp covers an index that has shrunk since the last lookup. With m_lastFound 10 and 40
    // keys, at is 10 and from is 8; the start time at 39 is requested too, as BracketIndexes
    // compares it first.
    const size_t at = std::min(m_lastFound, n - 1);
    const size_t from = at >= 2 ? at - 2 : 0;
    __builtin_prefetch(m_index.data());
    __builtin_prefetch(m_index.data() + from);
    __builtin_prefetch(m_index.data() + std::min(at + 1, n - 1));
    __builtin_prefetch(m_startTimes.data() + from);
    __builtin_prefetch(m_startTimes.data() + at);
    __builtin_prefetch(m_startTimes.data() + (n - 1));
}

void CKeyFrameList::PrefetchKeys(size_t keyBytes) const {
    const size_t n = m_index.size();
    if (n == 0)
        return;
    const size_t at = std::min(m_lastFound, n - 1);
    const size_t to = std::min(at + 1, n - 1);
    PrefetchBytes(m_index[0], keyBytes);
    // Key 0 is already requested, so the loop starts at 1 when at is below 2. With at = 5 of 20
    // keys it covers 3 to 6.
    for (size_t i = at >= 2 ? at - 2 : 1; i <= to; ++i)
        PrefetchBytes(m_index[i], keyBytes);
}

KTKeyFrame* CKeyFrameList::GetKey(int index) const {
    const std::vector<KTKeyFrame*>& keys = Keys();
    return (index >= 0 && size_t(index) < keys.size()) ? keys[size_t(index)] : nullptr;
}

KTKeyFrame* CKeyFrameList::GetFirstKey() const {
    const std::vector<KTKeyFrame*>& keys = Keys();
    return keys.empty() ? nullptr : keys.front();
}
KTKeyFrame* CKeyFrameList::GetLastKey() const {
    const std::vector<KTKeyFrame*>& keys = Keys();
    return keys.empty() ? nullptr : keys.back();
}

// Take keys spanning 0-0, 2-3 and 5-5. Time 2.5 gives 1 and 1, because key 1 still holds; time 4
// gives after 2 and before 1; time 5 gives 2 and 2; a time below 0 gives 0 and 0.
bool CKeyFrameList::BracketIndexes(float time, int& after, int& before) const {
    const std::vector<KTKeyFrame*>& keys = Keys();
    const int n = int(keys.size());
    if (n == 0)
        return false;
    const double t = time;
    const int last = n - 1;
    // Later than the last key, or a time no key can be compared with: the last key holds. The index's
    // start times are the keys' own (any change of a key time rebuilds it), read without the keys.
    if (t > m_startTimes[size_t(last)] || std::isnan(t)) {
        after = before = last;
        return true;
    }
    int a = -1;
    int b = -1;
    if (m_indexSorted) {
        // Playback asks for nearby times: the previous answer is tried first.
        const size_t count = m_startTimes.size();
        // The remembered position is accepted only if the search would return the same: the start
        // before it is below t and its own is not. Among equal starts that is the first one.
        size_t found = m_lastFound;
        if (!(found <= count && (found == 0 || m_startTimes[found - 1] < t) &&
              (found == count || m_startTimes[found] >= t)))
            found = FirstNotBefore(m_startTimes.data(), count, t);
        m_lastFound = found;
        a = int(found);
        b = a > 0 ? a - 1 : 0;
    } else {
        // Stops at the first start not below t, even if a later key lies closer: starts 0, 4, 2, 6
        // and t = 3 give after 1 and before 0. A NaN start passes neither test and is skipped.
        for (int i = 0; i < n; ++i) {
            if (keys[size_t(i)]->GetStartTime() >= t) {
                a = i;
                break;
            }
            if (keys[size_t(i)]->GetStartTime() < t)
                b = i;
        }
        // Reached only when the last start is NaN; otherwise the check at the top or the last key
        // itself has settled the answer.
        if (a < 0) {
            after = before = last;
            return true;
        }
        if (b < 0)
            b = 0;
    }
    const int chosenBefore = b;
    // A key that starts exactly at t wins over an earlier one still holding: once b equals a, the
    // assignment further down changes nothing.
    if (t == m_startTimes[size_t(a)])
        b = a;
    // The key chosen as before is still holding its value.
    if (t < keys[size_t(chosenBefore)]->GetEndTime())
        a = b;
    after = a;
    before = b;
    return true;
}

void CKeyFrameList::BracketKeys(float t, KTKeyFrame*& after, KTKeyFrame*& before) {
    int a, b;
    if (!BracketIndexes(t, a, b)) {
        after = before = nullptr;
        return;
    }
    // BracketIndexes has just brought m_index up to date, so it can be read directly.
    after = m_index[size_t(a)];
    before = m_index[size_t(b)];
}

KTKeyFrame* CKeyFrameList::KeyAtTime(float t) {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        KTKeyFrame* key = static_cast<KTKeyFrame*>(GetNext(pos));
        if (key && key->ContainsTime(double(t)))
            return key;
    }
    return nullptr;
}

bool CKeyFrameList::AlwaysTrue(double) {
    return true;
}

bool CKeyFrameList::Evaluate(double, void*) {
    return true;
}

KTKeyFrame* CKeyFrameList::NewKeyAt(double) {
    return nullptr;
}

KTKeyFrame* CKeyFrameList::CreateKeyAt(KTKeyFrame* keyTemplate, double t) {
    if (!keyTemplate)
        return nullptr;
    KTKeyFrame* key = keyTemplate->Clone();
    // Must come before InsertSorted, which takes the place from the key's start time.
    key->SetTimes(t);
    InsertSorted(key);
    return key;
}

// The place follows from the start time that NewKeyAt gave the key, not from t itself.
KTKeyFrame* CKeyFrameList::CreateAndInsert(double t) {
    KTKeyFrame* key = NewKeyAt(t);
    if (key)
        InsertSorted(key);
    return key;
}

void CKeyFrameList::OnKeysChanged() {}

const KTRuntimeClass* CKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(KTKeyFrame);
}

KTPosition CKeyFrameList::InsertSorted(KTKeyFrame* key) {
    const double start = key->GetStartTime();
    for (KTPosition pos = GetHeadPosition(); pos;) {
        KTPosition at = pos;
        KTKeyFrame* existing = static_cast<KTKeyFrame*>(GetNext(pos));
        // Keys with equal starts stay in the order of insertion: a new 5 among 0, 5, 5, 9 goes
        // before the 9. A NaN start fails the comparison throughout and lands at the tail.
        if (existing && existing->GetStartTime() > start)
            return InsertBefore(at, key);
    }
    return AddTail(key);
}

void CKeyFrameList::RemoveAnimation() {
    if (GetCount() == 0)
        return;
    KTPosition pos = GetHeadPosition();
    if (KTKeyFrame* first = static_cast<KTKeyFrame*>(GetNext(pos)))
        first->SetStartAndEnd(0.0, 0.0);
    while (pos) {
        // pos moves on before the node is removed, since a removed position can no longer be
        // followed.
        KTPosition at = pos;
        GetNext(pos);
        RemoveAt(at);
    }
}

// Looks through the whole list, since an earlier key may outlast a later one: spans 0-10 and 4-6
// give 10. A NaN end loses the comparison and is ignored.
double CKeyFrameList::GetEndTime() const {
    double end = 0.0;
    for (KTKeyFrame* key : Keys())
        end = std::max(end, key->GetEndTime());
    return end;
}

void CKeyFrameList::ScaleTimes(double f) {
    // A copy, because changed key times outdate the index and a lookup during the loop would
    // rebuild it. The nodes are not reordered; if scaling upsets the ascending order, the next
    // rebuild notices and BracketIndexes walks instead.
    std::vector<KTKeyFrame*> keys = Keys();
    for (KTKeyFrame* key : keys)
        key->ScaleTimes(f);
}

// Loading appends the keys in stored order, without sorting them or emptying the list first, so it
// expects an empty list.
void CKeyFrameList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        ar.WriteCount(uint32_t(GetCount()));
        for (KTPosition pos = GetHeadPosition(); pos;)
            ar.WriteObject(GetNext(pos));
        ar << m_label;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    // Each key must be in the stream: a count larger than the data ends with the end of the data.
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        KTObject* object = ar.ReadObject(GetKeyClass());
        if (!object)
            ThrowArchiveException(KTArchiveException::badClass);
        AddTail(static_cast<KTKeyFrame*>(object));
    }
    ar >> m_label;
}

CKeyFrameListArray::CKeyFrameListArray(const CKeyFrameListArray& other) : KTObArray() {
    *this = other;
}

// Copies the pointers, not the lists, so both arrays refer to the same key lists afterwards.
CKeyFrameListArray& CKeyFrameListArray::operator=(const CKeyFrameListArray& other) {
    if (this != &other) {
        RemoveAll();
        for (int i = 0; i < other.GetSize(); ++i)
            Add(other.GetAt(i));
    }
    return *this;
}

CKeyFrameListArray::~CKeyFrameListArray() {
    RemoveAll();
}

CKeyFrameList* CKeyFrameListArray::GetList(int index) const {
    // The cast is unchecked, so nothing but CKeyFrameList pointers may be added to the array.
    return (index >= 0 && index < GetSize()) ? static_cast<CKeyFrameList*>(GetAt(index)) : nullptr;
}
