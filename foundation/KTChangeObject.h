#pragma once
// Change notification: model objects tell their listeners, and then the listeners of one global list
// (the active document's), about every change, each carrying a change code and a data pointer.
//
// Threads: unlocked; notification belongs to the user-interface thread, and worker threads send none.

#include "foundation/KTObject.h"
#include "foundation/KTSimplePtrList.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class KTChangeObject;

// Change codes sent by the undo manager to every object of a step it undoes or redoes.
inline constexpr int KT_CHANGE_UNDONE = 90;
inline constexpr int KT_CHANGE_REDONE = 91;
inline constexpr int KT_CHANGE_UNDONE_OR_REDONE = 92;

class KTChangeListener {
public:
    KTChangeListener() = default;
    KTChangeListener(const KTChangeListener&) = default;
    KTChangeListener& operator=(const KTChangeListener&) = default;
    virtual ~KTChangeListener() = default;

    // sender is null for global notifications.
    virtual void OnChange(KTChangeObject* sender, int changeCode, void* data);

    // The listener hears notifications only while its active count is above 0; listeners lower and
    // raise it to mute themselves. The undo manager sets the count of a step's caller to 0 while the
    // step is open and back to 1 when it closes.
    int GetActiveCount() const { return m_activeCount; }
    void SetActiveCount(int count) { m_activeCount = count; }
    bool IsActive() const { return m_activeCount > 0; }

private:
    int32_t m_activeCount = 1;
};

class KTChangeObject : public KTObject {
    KT_DECLARE_DYNAMIC(KTChangeObject)
public:
    KTChangeObject();
    // A copy starts without listeners; assignment keeps the object's own listeners.
    KTChangeObject(const KTChangeObject& other);
    KTChangeObject& operator=(const KTChangeObject& other);
    ~KTChangeObject() override;

    // Appends the listener unless it is already there; true when added.
    bool AddChangeListener(KTChangeListener* listener);
    // True when the listener was there.
    bool RemoveChangeListener(KTChangeListener* listener);
    // Calls every active listener of this object, then every active listener of the global list
    // (unless that list is this object's own), unless notifications are off.
    void NotifyChange(int changeCode, void* data = nullptr);

    // For reading; listeners are added and removed through the calls above.
    KTSimplePtrList& GetChangeListeners() { return m_listeners; }
    const KTSimplePtrList& GetChangeListeners() const { return m_listeners; }

private:
    // The node holding the listener, null when none.
    KTPosition FindListener(KTChangeListener* listener);

    KTSimplePtrList m_listeners; // of KTChangeListener*, not owned
    // Node of each listener, kept once the list grows long; rebuilt when its size no longer matches.
    std::unique_ptr<std::unordered_map<KTChangeListener*, KTPosition>> m_listenerNodes;
};

// Calls OnChange(null, code, data) on each active listener of the global list, unless notifications
// are off or no global list is set.
void NotifyGlobalListeners(int changeCode, void* data = nullptr);

// The global listener list (of KTChangeListener*), normally the active document's; null when none.
void SetGlobalListenerList(KTSimplePtrList* list);
KTSimplePtrList* GetGlobalListenerList();
// Clears the global list only when it is still the given one.
void ClearGlobalListenerList(KTSimplePtrList* list);

// Non-zero stops every notification.
void SetNotificationsOff(int off);
int GetNotificationsOff();
