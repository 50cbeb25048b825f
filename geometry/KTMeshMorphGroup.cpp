/*
 * Blends stored shapes of a set of mesh vertices into one set of positions, driven by keyed
 * weights. SetTime is the centre: it copies target 0 into m_blended, has the key list evaluate the
 * weights for that time into m_evaluated, and adds each weighted target's offset from the base.
 * Weight edits go through the keys, which record the old bytes for undo and then notify; the group
 * listens to the list and its keys and passes their changes on to its own listeners. Edits do not
 * recompute m_blended, so Reevaluate or SetTime has to follow before the positions are read.
 * Target index and weight index must stay in step, which is why removing a target also shifts the
 * weights in each key.
 */
#include "geometry/KTMeshMorphGroup.h"

#include <algorithm>
#include <cstring>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

// The schema number given here is separate from the leading 1 that each Serialize below writes and
// checks itself.
KT_IMPLEMENT_SERIAL(KTMeshMorphTarget, KTNamedObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(KTMeshMorphKeyFrame, KTKeyFrame, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(KTMeshMorphKeyFrameList, CKeyFrameList, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(KTMeshMorphGroup, CNamedObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_DYNAMIC(KTMeshMorphGroupList, CNamedObjectList)

// --- Targets

KTMeshMorphTarget::KTMeshMorphTarget() {
    KTMeshMorphTarget::Reset();
}

KTMeshMorphTarget::KTMeshMorphTarget(const KTMeshMorphTarget& other)
    : KTNamedObject(other), m_targetValue(other.m_targetValue), m_positions(other.m_positions) {}

KTMeshMorphTarget& KTMeshMorphTarget::operator=(const KTMeshMorphTarget& other) {
    if (this != &other) {
        KTNamedObject::operator=(other);
        m_targetValue = other.m_targetValue;
        m_positions.Copy(other.m_positions);
    }
    return *this;
}

KTMeshMorphTarget::~KTMeshMorphTarget() = default;

// The positions are kept; only the value and the second text go back to their initial state.
void KTMeshMorphTarget::Reset() {
    m_targetValue = 0;
    m_secondText.Empty();
}

KTNamedObject* KTMeshMorphTarget::Clone() const {
    return new KTMeshMorphTarget(*this);
}

// Loading must read in exactly the order of storing. The leading version is checked before
// anything else is read, so an unknown layout is refused before this target changes.
void KTMeshMorphTarget::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        KTNamedObject::Serialize(ar);
        ar.WriteDWord(uint32_t(m_targetValue));
        m_positions.SerializeWithFlags(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    KTNamedObject::Serialize(ar);
    m_targetValue = int32_t(ar.ReadDWord());
    m_positions.SerializeWithFlags(ar);
}

// --- Weight keys

KTMeshMorphKeyFrame::KTMeshMorphKeyFrame() {
    KTUndoSuppressor suppress;
}

KTMeshMorphKeyFrame::KTMeshMorphKeyFrame(const KTMeshMorphKeyFrame& other)
    : KTKeyFrame(other), m_keyValue(other.m_keyValue) {
    std::memcpy(m_weights, other.m_weights, sizeof m_weights);
}

KTMeshMorphKeyFrame& KTMeshMorphKeyFrame::operator=(const KTMeshMorphKeyFrame& other) {
    if (this != &other) {
        KTKeyFrame::operator=(other);
        // Assigning through AssignWeights rather than SetWeight means that no weight record is
        // made and no weight change is notified.
        AssignWeights(other);
    }
    return *this;
}

KTMeshMorphKeyFrame::~KTMeshMorphKeyFrame() {
    KTUndoSuppressor suppress;
    m_keyValue = 0;
    std::memset(m_weights, 0, sizeof m_weights);
}

KTKeyFrame* KTMeshMorphKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

void KTMeshMorphKeyFrame::AssignWeights(const KTMeshMorphKeyFrame& other) {
    m_keyValue = other.m_keyValue;
    std::memcpy(m_weights, other.m_weights, sizeof m_weights);
}

void KTMeshMorphKeyFrame::SetWeight(int index, uint8_t value) {
    if (index < 0 || index >= kWeights)
        return;
    // The record has to be taken before the write, while the old bytes are still there. The whole
    // block is recorded even for one weight, because PutWeights accepts only records of exactly
    // that size.
    RecordBytes(m_weights, sizeof m_weights, changeWeights, nullptr, false);
    m_weights[index] = value;
    NotifyChange(changeWeights);
}

void KTMeshMorphKeyFrame::RemoveWeight(int index) {
    if (index < 0 || index >= kWeights)
        return;
    RecordBytes(m_weights, sizeof m_weights, changeWeights, nullptr, false);
    // Source and destination overlap, so memmove is needed. For index 2, the 29 bytes at 3..31
    // move to 2..30 and slot 31 is then zeroed; for index 31 nothing moves and only the zeroing
    // takes effect.
    std::memmove(m_weights + index, m_weights + index + 1, size_t(kWeights - index - 1));
    m_weights[kWeights - 1] = 0;
    NotifyChange(changeWeights);
}

void KTMeshMorphKeyFrame::Interpolate(double s, const KTMeshMorphKeyFrame& earlier,
                                      const KTMeshMorphKeyFrame& later) {
    for (int i = 0; i < kWeights; ++i) {
        const int from = earlier.m_weights[i];
        // The conversion to int drops the fraction, so a value between two steps stays on the side
        // of the earlier key: from 100 to 50 at s = 0.25 gives 100 + int(-12.5) = 88. The
        // difference is taken as int because it can be negative. The clamp keeps an s outside 0..1
        // from wrapping the byte; it limits to the byte range, not to 100 percent.
        const int value = from + int(s * double(int(later.m_weights[i]) - from));
        m_weights[i] = uint8_t(std::clamp(value, 0, 255));
    }
}

// Serves undo and redo alike: it puts the recorded block back and records the block it replaces,
// so that the step can be reversed again. A record without bytes or of another size changes
// nothing.
void KTMeshMorphKeyFrame::PutWeights(KTUndoData* record) {
    const auto* bytes = static_cast<const uint8_t*>(record->GetBytes());
    if (!bytes || record->GetBytesSize() != sizeof m_weights)
        return;
    // Copied out first, so that the bytes to restore no longer depend on the record while
    // RecordBytes makes a new one.
    uint8_t restored[kWeights];
    std::memcpy(restored, bytes, sizeof restored);
    RecordBytes(m_weights, sizeof m_weights, changeWeights, nullptr, false);
    std::memcpy(m_weights, restored, sizeof m_weights);
    NotifyChange(changeWeights);
}

// Only weight records are handled here; times, easing and other key changes belong to the base
// class. ApplyRedo splits them in the same way.
void KTMeshMorphKeyFrame::ApplyUndo(KTUndoData* record) {
    if (record->GetChangeCode() == changeWeights)
        PutWeights(record);
    else
        KTKeyFrame::ApplyUndo(record);
}

void KTMeshMorphKeyFrame::ApplyRedo(KTUndoData* record) {
    if (record->GetChangeCode() == changeWeights)
        PutWeights(record);
    else
        KTKeyFrame::ApplyRedo(record);
}

void KTMeshMorphKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        KTKeyFrame::Serialize(ar);
        ar.WriteDWord(uint32_t(m_keyValue));
        ar.WriteDWord(kWeights);
        ar.Write(m_weights, sizeof m_weights);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    KTKeyFrame::Serialize(ar);
    // Key value and weights are read into locals and taken over only after the last byte has
    // arrived, so a stream that ends early leaves both as they were. The base part has already
    // been loaded by then.
    const int32_t keyValue = int32_t(ar.ReadDWord());
    const uint32_t count = ar.ReadDWord();
    // A smaller count is accepted and the remaining weights become 0; a larger one would overrun
    // the local block.
    if (count > uint32_t(kWeights))
        ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
    uint8_t weights[kWeights] = {};
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = ar.ReadByte();
    m_keyValue = keyValue;
    std::memcpy(m_weights, weights, sizeof m_weights);
}

// --- Weight animation

KTMeshMorphKeyFrameList::~KTMeshMorphKeyFrameList() = default;

const KTRuntimeClass* KTMeshMorphKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(KTMeshMorphKeyFrame);
}

// Fills the caller's key with the weights at t. When it returns false, the result is untouched and
// still holds whatever it held before.
bool KTMeshMorphKeyFrameList::Evaluate(double t, void* value) {
    auto* result = static_cast<KTMeshMorphKeyFrame*>(value);
    int a, b;
    if (!result || !BracketIndexes(float(t), a, b))
        return false;
    const std::vector<KTKeyFrame*>& keys = Keys();
    // BracketIndexes gives the later key in a and the earlier one in b, hence the crossed indexes.
    const auto* earlier = static_cast<const KTMeshMorphKeyFrame*>(keys[size_t(b)]);
    const auto* later = static_cast<const KTMeshMorphKeyFrame*>(keys[size_t(a)]);
    // With one key on both sides there is nothing to blend. This path also copies the key value,
    // whereas Interpolate below sets the weights alone.
    if (earlier == later) {
        result->AssignWeights(*earlier);
        return true;
    }
    // A key holds its weights from its start to its end time, so blending runs from the end of the
    // earlier key to the start of the later one. With an end at 2 and a start at 6, t = 3 gives s
    // = 0.25. Keys that touch or overlap leave no span, and s = 1 selects the later key without
    // dividing by zero.
    const double span = later->GetStartTime() - earlier->GetEndTime();
    double s = span > 0.0 ? (t - earlier->GetEndTime()) / span : 1.0;
    s = std::clamp(s, 0.0, 1.0);
    // The easing is applied after the clamp, and the earlier key computes it for the stretch up to
    // the later one.
    result->Interpolate(earlier->EaseParameter(s, *later), *earlier, *later);
    return true;
}

// --- Groups

KTMeshMorphGroup::KTMeshMorphGroup() {
    KTUndoSuppressor suppress;
    m_animation = new KTMeshMorphKeyFrameList(10);
    m_animation->EnableUndo();
    // This is the group's own reference, given back in the destructor or when another list takes
    // its place.
    m_animation->AddRef();
    m_animation->AddChangeListener(this);
    KTMeshMorphGroup::Reset();
}

// The targets are cloned but the key list is shared, so a weight edited through one copy shows in
// the other at its next evaluation. The copy takes its own reference and registers itself as a
// further listener on the list and its keys.
KTMeshMorphGroup::KTMeshMorphGroup(const KTMeshMorphGroup& other)
    : CNamedObject(other), KTChangeListener(), m_groupValue(other.m_groupValue),
      m_groupFlag(other.m_groupFlag), m_currentTarget(other.m_currentTarget), m_animation(other.m_animation),
      m_vertexMap(other.m_vertexMap), m_blended(other.m_blended) {
    KTUndoSuppressor suppress;
    m_evaluated.AssignWeights(other.m_evaluated);
    CopyTargetsFrom(other);
    m_animation->AddRef();
    ListenToAnimation();
}

KTMeshMorphGroup& KTMeshMorphGroup::operator=(const KTMeshMorphGroup& other) {
    if (this == &other)
        return *this;
    KTUndoSuppressor suppress;
    CNamedObject::operator=(other);
    m_groupValue = other.m_groupValue;
    m_groupFlag = other.m_groupFlag;
    m_blended.Copy(other.m_blended);
    m_vertexMap.Copy(other.m_vertexMap);
    m_currentTarget = other.m_currentTarget;
    m_evaluated.AssignWeights(other.m_evaluated);
    CopyTargetsFrom(other);
    // When both groups already share the list, the reference and the registrations are in place
    // and must not be doubled. Otherwise the group stops listening before the release, since the
    // release may destroy the old list.
    if (m_animation != other.m_animation) {
        StopListeningToAnimation();
        other.m_animation->AddRef();
        m_animation->Release();
        m_animation = other.m_animation;
        ListenToAnimation();
    }
    return *this;
}

KTMeshMorphGroup::~KTMeshMorphGroup() {
    KTUndoSuppressor suppress;
    DeleteTargets();
    // The list can outlive this group through a copy that shares it, so the group must be
    // unregistered before it lets go; otherwise the list and its keys would go on notifying a
    // destroyed object.
    StopListeningToAnimation();
    m_animation->Release();
    m_animation = nullptr;
}

CAnimatedObject* KTMeshMorphGroup::Clone() const {
    return KTNewManagedCopy(*this);
}

// Vertex map, key list and blended positions are left alone.
void KTMeshMorphGroup::Reset() {
    DeleteTargets();
    m_groupFlag = 0;
    m_currentTarget = -1;
}

void KTMeshMorphGroup::DeleteTargets() {
    m_targets.DeleteAll();
}

void KTMeshMorphGroup::CopyTargetsFrom(const KTMeshMorphGroup& other) {
    // Each copy owns its targets: a shared target would be deleted under the other copy, and storing into
    // the live group's targets would change the copies kept for undo.
    m_targets.CloneFrom(other.m_targets);
}

// Two registrations are needed: the list reports keys coming and going, and each key reports its
// own weight changes. Keys that join later are registered by OnChange or AddWeightKey.
void KTMeshMorphGroup::ListenToAnimation() {
    m_animation->AddChangeListener(this);
    m_animation->AddListenerToAll(this);
}

void KTMeshMorphGroup::StopListeningToAnimation() {
    if (!m_animation)
        return;
    m_animation->RemoveChangeListener(this);
    m_animation->RemoveListenerFromAll(this);
}

// Any index out of range gives null, which also covers the -1 that stands for no current target.
KTMeshMorphTarget* KTMeshMorphGroup::GetTarget(int index) const {
    if (index < 0 || index >= m_targets.GetCount())
        return nullptr;
    return static_cast<KTMeshMorphTarget*>(m_targets.GetAt(m_targets.FindIndex(index)));
}

int KTMeshMorphGroup::AddTarget(KTMeshMorphTarget* target) {
    m_targets.AddTail(target);
    return m_targets.GetCount() - 1;
}

void KTMeshMorphGroup::RemoveCurrentTarget() {
    // Kept in a local because m_currentTarget is reassigned before the keys are updated.
    const int index = m_currentTarget;
    if (index < 0 || index >= m_targets.GetCount())
        return;
    const KTPosition pos = m_targets.FindIndex(index);
    delete static_cast<KTNamedObject*>(m_targets.GetAt(pos));
    m_targets.RemoveAt(pos);
    m_currentTarget = m_targets.GetCount() > 0 ? 0 : -1;
    // Each key closes the same gap as the target list. If target 2 of 0..3 goes, target 3 becomes
    // number 2 and its weight moves from slot 3 to slot 2.
    for (int i = 0; i < m_animation->GetKeyCount(); ++i) {
        if (KTMeshMorphKeyFrame* key = m_animation->GetMorphKey(i))
            key->RemoveWeight(index);
    }
}

// The flags must hold at least count entries. An empty vertex map gives true.
bool KTMeshMorphGroup::AllMapped(const uint8_t* flags, int count) const {
    for (int i = 0; i < m_vertexMap.GetSize(); ++i) {
        const int32_t v = m_vertexMap[i];
        if (v < 0 || v >= count || !flags[v])
            return false;
    }
    return true;
}

// Entries are used as indexes without a check, so newIndices must cover each vertex in the map.
// Every entry is translated once from its old value: with 5 -> 3 and 3 -> 1, an entry of 5 ends as
// 3, not 1.
void KTMeshMorphGroup::RemapVertices(const int32_t* newIndices) {
    for (int i = 0; i < m_vertexMap.GetSize(); ++i)
        m_vertexMap[i] = newIndices[m_vertexMap[i]];
}

KTMeshMorphKeyFrame* KTMeshMorphGroup::AddWeightKey(double t) {
    auto* key = new KTMeshMorphKeyFrame;
    key->EnableUndo();
    // The time is set before InsertSorted, which places the key by it. The weights are those of
    // the last evaluation, so they match the shape at t only if the group was last evaluated
    // there.
    key->SetTimes(t);
    key->AssignWeights(m_evaluated);
    key->AddChangeListener(this);
    m_animation->InsertSorted(key);
    return key;
}

bool KTMeshMorphGroup::SetCurrentWeight(int percent) {
    auto* key = static_cast<KTMeshMorphKeyFrame*>(m_animation->KeyAtTime(float(GetTime())));
    const bool created = key == nullptr;
    if (created)
        key = AddWeightKey(GetTime());
    // Excludes the base shape (0) and no current target (-1). The key is still made in these
    // cases, and the result still reports it. A percent of 150 is stored as 100.
    if (m_currentTarget > 0)
        key->SetWeight(m_currentTarget, uint8_t(std::clamp(percent, 0, 100)));
    return created;
}

void KTMeshMorphGroup::Reevaluate() {
    SetTime(GetTime());
}

void KTMeshMorphGroup::SetTime(double t) {
    // The base class receives the clamped time, so GetTime, and with it Reevaluate and
    // SetCurrentWeight, works with a time of 0 or more.
    t = std::max(t, 0.0);
    CNamedObject::SetTime(t);
    const KTMeshMorphTarget* base = GetTarget(0);
    // Without a base shape there is nothing to measure offsets from, and the blended positions
    // stay as they were.
    if (!base)
        return;
    const int count = m_vertexMap.GetSize();
    m_blended.SetSize(count);
    const CMeshVertexArray& basePositions = base->m_positions;
    // Vertices beyond the base shape's records get a default position and take no offsets, because
    // the loops below stop at baseCount.
    const int baseCount = std::min(count, basePositions.GetSize());
    for (int j = 0; j < count; ++j)
        m_blended[j] = j < baseCount ? basePositions[j].position : CSVector();
    // Without usable keys the result is the plain base shape, and m_evaluated keeps its earlier
    // weights.
    if (!m_animation->Evaluate(t, &m_evaluated))
        return;
    // A key has 32 weights, so targets from index 32 on do not contribute.
    const int targets = std::min(m_targets.GetCount(), int(KTMeshMorphKeyFrame::kWeights));
    KTPosition pos = m_targets.GetHeadPosition();
    for (int i = 0; i < targets && pos; ++i) {
        const auto* target = static_cast<const KTMeshMorphTarget*>(m_targets.GetNext(pos));
        const int w = m_evaluated.GetWeight(i);
        if (w == 0 || !target)
            continue;
        // Offsets are measured from the base and not from the running sum, so targets add up
        // independently and the weights need not total 100. With base x = 2, a target at 6
        // weighted 25 adds 1 and one at 10 weighted 50 adds 4, giving 7. The base itself adds
        // nothing whatever its weight, as its offset is 0.
        const float f = float(w) / 100.0f;
        const int n = std::min(baseCount, target->m_positions.GetSize());
        for (int j = 0; j < n; ++j) {
            const CSVector& p = target->m_positions[j].position;
            const CSVector& b = basePositions[j].position;
            m_blended[j].x += (p.x - b.x) * f;
            m_blended[j].y += (p.y - b.y) * f;
            m_blended[j].z += (p.z - b.z) * f;
        }
    }
}

void KTMeshMorphGroup::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    // Set again on each call, so that the label follows the group's current description.
    m_animation->SetLabel(GetDescription());
    lists.Add(m_animation);
}

double KTMeshMorphGroup::GetAnimationEndTime() const {
    return m_animation->GetEndTime();
}

// A single key gives the same weights at all times, so it does not count as animation.
bool KTMeshMorphGroup::HasAnimation() const {
    return m_animation->GetKeyCount() > 1;
}

void KTMeshMorphGroup::ClearAnimation(bool) {
    if (m_animation)
        m_animation->RemoveAnimation();
    // Brings the blended positions in line with the keys that are left.
    Reevaluate();
}

void KTMeshMorphGroup::ScaleKeyTimes(double factor) {
    m_animation->ScaleTimes(factor);
}

void KTMeshMorphGroup::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    // The group hears the keys that are in its weight list. A key that an undo takes out of the list
    // must forget the group: the group (or an undo snapshot's copy sharing the list) may be gone by the
    // time a redo puts the key back, and the key would then report to freed memory.
    if (sender == m_animation && data) {
        // For the codes below, data is the key that was added or removed. It arrives as void*, so
        // the sender must have passed it as a KTUndoObject pointer for this cast to be valid.
        auto* key = static_cast<KTUndoObject*>(data);
        switch (changeCode) {
        case KT_UNDO_LIST_ADD_HEAD:
        case KT_UNDO_LIST_ADD_TAIL:
        case KT_UNDO_LIST_INSERT_AFTER:
        case KT_UNDO_LIST_INSERT_BEFORE:
        case KT_UNDO_LIST_SET_AT:
            key->AddChangeListener(this);
            break;
        case KT_UNDO_LIST_REMOVE_AT:
        case KT_UNDO_LIST_REMOVE_HEAD:
        case KT_UNDO_LIST_REMOVE_TAIL:
            key->RemoveChangeListener(this);
            break;
        default:
            break;
        }
    }
    // Checked only after the registrations above, so turning notifications off mutes the
    // forwarding but does not leave keys unregistered.
    if (GetNotificationsOff())
        return;
    // Passed on with the key or key list as sender, so that listeners can tell weight changes apart.
    KTSimplePtrList& listeners = GetChangeListeners();
    for (KTPosition pos = listeners.GetHeadPosition(); pos;) {
        auto* listener = static_cast<KTChangeListener*>(listeners.GetNext(pos));
        if (listener && listener->IsActive())
            listener->OnChange(sender, changeCode, data);
    }
}

void KTMeshMorphGroup::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CNamedObject::Serialize(ar);
        ar.WriteDWord(uint32_t(m_groupValue));
        ar.WriteDWord(uint32_t(m_groupFlag));
        ar.WriteDWord(uint32_t(m_currentTarget));
        m_vertexMap.Serialize(ar);
        m_targets.Serialize(ar);
        m_animation->Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CNamedObject::Serialize(ar);
    // From here everything is read into locals and taken over at the end. If the stream fails, the
    // group keeps its old targets, vertex map and keys; only the named part has been read already.
    const int32_t groupValue = int32_t(ar.ReadDWord());
    const int32_t groupFlag = int32_t(ar.ReadDWord());
    const int32_t currentTarget = int32_t(ar.ReadDWord());
    KTIntArray vertexMap;
    vertexMap.Serialize(ar);
    if (vertexMap.GetSize() > 65534)
        ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);

    // Targets are owned: each must be a new object of the stream (never one read before) and carry one
    // record per vertex of the group.
    KTNamedObjectList targets(10);
    auto* animation = new KTMeshMorphKeyFrameList(10);
    animation->EnableUndo();
    // Holds the new list during loading and later becomes the group's reference, so no further
    // AddRef follows when m_animation takes it over.
    animation->AddRef();
    try {
        for (uint32_t count = ar.ReadCount(); count > 0; --count) {
            auto* target = ar.ReadOwnedObjectOf<KTMeshMorphTarget>();
            // Added before the size check, so that the handler below also deletes a target that is
            // refused.
            targets.AddTail(target);
            if (target->m_positions.GetSize() != vertexMap.GetSize())
                ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
        }
        animation->Serialize(ar);
    } catch (...) {
        targets.DeleteAll();
        animation->Release();
        throw;
    }
    // Nothing of the old content is given up before this point, when the whole stream has been
    // read.
    DeleteTargets();
    for (KTPosition pos = targets.GetHeadPosition(); pos;)
        m_targets.AddTail(targets.GetNext(pos));
    // The pointers now belong to m_targets, so the local list is emptied without deleting the
    // objects.
    targets.RemoveAll();
    StopListeningToAnimation();
    m_animation->Release();
    m_animation = animation;
    m_groupValue = groupValue;
    m_groupFlag = groupFlag;
    m_currentTarget = currentTarget;
    m_vertexMap.Copy(vertexMap);
    // The old blend belongs to the replaced targets; SetTime sizes and fills it again.
    m_blended.SetSize(0);
    m_animation->SetLabel(GetDescription());
    // Comes after loading, because the keys already in the list are registered here.
    ListenToAnimation();
}

// --- The mesh's list

KTMeshMorphGroupList::~KTMeshMorphGroupList() = default;

const KTRuntimeClass* KTMeshMorphGroupList::GetElementClass() const {
    return KT_RUNTIME_CLASS(KTMeshMorphGroup);
}

// The cast relies on the list holding nothing but groups; an index out of range gives null.
KTMeshMorphGroup* KTMeshMorphGroupList::GetGroup(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return static_cast<KTMeshMorphGroup*>(GetAt(FindIndex(index)));
}
