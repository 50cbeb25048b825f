/*
 * Delivers change notifications synchronously to listeners held as plain pointers. A notification
 * runs through the sender's own list first and then the global one, and both go through the same
 * snapshot walk, so a listener may add or remove listeners from inside its callback. Membership
 * tests scan short lists and use a hash index on long ones; the index must stay in step with the
 * list. The global list and the off switch are process-wide state without locking.
 */
#include "foundation/KTChangeObject.h"

#include <vector>

namespace {

KTSimplePtrList* g_globalListeners = nullptr;
int g_notificationsOff = 0;

// Calls the active listeners of a list. The list may change while listeners run: the walk goes over
// a snapshot and skips listeners that have left the list meanwhile.
void CallListeners(KTSimplePtrList& list, KTChangeObject* sender, int changeCode, void* data) {
    int count = list.GetCount();
    if (count == 0)
        return;
    KTChangeListener* local[16];
    std::vector<KTChangeListener*> heap;
    KTChangeListener** snapshot = local;
    // Up to 16 listeners fit the stack array, so the usual notification allocates nothing; 17 or
    // more go to the vector.
    if (count > 16) {
        heap.resize(size_t(count));
        snapshot = heap.data();
    }
    int n = 0;
    for (KTPosition pos = list.GetHeadPosition(); pos && n < count;)
        snapshot[n++] = static_cast<KTChangeListener*>(list.GetNext(pos));
    for (int i = 0; i < n; ++i) {
        KTChangeListener* listener = snapshot[i];
        // Nothing has run before the first listener, so it needs no search. Any later one may have
        // been removed, and even deleted, by an earlier callback, so its pointer is looked up
        // before it is dereferenced. Listeners added during the walk are not in the snapshot and
        // wait for the next notification.
        if (i > 0 && !list.Find(listener))
            continue;
        if (listener->IsActive())
            listener->OnChange(sender, changeCode, data);
    }
}

} // namespace

void KTChangeListener::OnChange(KTChangeObject*, int, void*) {}

KT_IMPLEMENT_DYNAMIC(KTChangeObject, KTObject)

namespace {

// Up to this many listeners a walk of the list is quicker than keeping an index.
constexpr int kListenerScanLength = 8;

} // namespace

KTChangeObject::KTChangeObject() : m_listeners(16) {}

KTChangeObject::KTChangeObject(const KTChangeObject& other) : KTObject(other), m_listeners(16) {}

KTChangeObject& KTChangeObject::operator=(const KTChangeObject& other) {
    KTObject::operator=(other);
    return *this;
}

KTChangeObject::~KTChangeObject() = default;

KTPosition KTChangeObject::FindListener(KTChangeListener* listener) {
    const int count = m_listeners.GetCount();
    if (count <= kListenerScanLength) {
        // Dropping the index here keeps a stale one from being reused when the list grows again.
        m_listenerNodes.reset();
        return m_listeners.Find(listener);
    }
    if (!m_listenerNodes || m_listenerNodes->size() != size_t(count)) {
        if (!m_listenerNodes)
            m_listenerNodes = std::make_unique<std::unordered_map<KTChangeListener*, KTPosition>>();
        m_listenerNodes->clear();
        m_listenerNodes->reserve(size_t(count));
        for (KTPosition pos = m_listeners.GetHeadPosition(); pos;) {
            // GetNext advances pos, so the node's own position is saved first.
            const KTPosition at = pos;
            m_listenerNodes->emplace(static_cast<KTChangeListener*>(m_listeners.GetNext(pos)), at);
        }
    }
    const auto found = m_listenerNodes->find(listener);
    return found == m_listenerNodes->end() ? nullptr : found->second;
}

bool KTChangeObject::AddChangeListener(KTChangeListener* listener) {
    if (FindListener(listener))
        return false;
    const KTPosition pos = m_listeners.AddTail(listener);
    // With 8 listeners the lookup above has dropped the index, so the ninth is only appended; the
    // next lookup builds the index, and the tenth is entered here.
    if (m_listenerNodes)
        m_listenerNodes->emplace(listener, pos);
    return true;
}

bool KTChangeObject::RemoveChangeListener(KTChangeListener* listener) {
    KTPosition pos = FindListener(listener);
    if (!pos)
        return false;
    m_listeners.RemoveAt(pos);
    if (m_listenerNodes)
        m_listenerNodes->erase(listener);
    return true;
}

void KTChangeObject::NotifyChange(int changeCode, void* data) {
    if (g_notificationsOff)
        return;
    CallListeners(m_listeners, this, changeCode, data);
    // The switch is tested again because a listener just called may have turned notifications off.
    // Comparing the lists keeps listeners from hearing one change twice.
    if (g_globalListeners && g_globalListeners != &m_listeners && !g_notificationsOff)
        CallListeners(*g_globalListeners, this, changeCode, data);
}

void NotifyGlobalListeners(int changeCode, void* data) {
    if (g_notificationsOff || !g_globalListeners)
        return;
    CallListeners(*g_globalListeners, nullptr, changeCode, data);
}

void SetGlobalListenerList(KTSimplePtrList* list) {
    // Only the pointer is kept, so the list must be cleared here before it is destroyed.
    g_globalListeners = list;
}

KTSimplePtrList* GetGlobalListenerList() {
    return g_globalListeners;
}

void ClearGlobalListenerList(KTSimplePtrList* list) {
    if (g_globalListeners == list)
        g_globalListeners = nullptr;
}

void SetNotificationsOff(int off) {
    // The value is stored, not counted: nested users must save the old value and restore it.
    g_notificationsOff = off;
}

int GetNotificationsOff() {
    return g_notificationsOff;
}
