/*
 * Implements blocking waits as predicates on shared state. Set changes the flag under the shared
 * mutex and then wakes the waiters, and each of them tests the flags of its own events again. Wait
 * and WaitForAny clear an auto-reset flag before they release the mutex, so one Set lets a single
 * such waiter through.
 */
#include "platform/Event.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::condition_variable& Changed() {
    static std::condition_variable c;
    return c;
}
} // namespace

Event::Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> hold(Lock());
        m_set = true;
    }
    // Waiters on different events sleep on the same condition variable, so waking only one could
    // pick a thread whose event is still unset.
    Changed().notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> hold(Lock());
    m_set = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> hold(Lock());
    return m_set;
}

bool Event::Wait() {
    std::unique_lock<std::mutex> hold(Lock());
    Changed().wait(hold, [this] { return m_set; });
    if (!m_manual)
        m_set = false;
    return true;
}

int Event::WaitForAny(const std::vector<Event*>& events) {
    if (events.empty())
        return -1;
    std::unique_lock<std::mutex> hold(Lock());
    int found = -1;
    Changed().wait(hold, [&] {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]->m_set) {
                found = int(i);
                return true;
            }
        return false;
    });
    // The wait ends only when the predicate has stored an index, so found is valid here.
    if (!events[size_t(found)]->m_manual)
        events[size_t(found)]->m_set = false;
    return found;
}

void Event::WaitForAll(const std::vector<Event*>& events) {
    std::unique_lock<std::mutex> hold(Lock());
    Changed().wait(hold, [&] {
        for (const Event* e : events)
            if (!e->m_set)
                return false;
        return true;
    });
}

} // namespace platform
