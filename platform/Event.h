#pragma once
// platform::Event: a manual-reset or auto-reset event (set, reset, wait) on a mutex and a condition
// variable, and a wait for any one of several events. All events share one lock, so a wait on several
// of them sees every change.

#include <vector>

namespace platform {

class Event {
public:
    explicit Event(bool manualReset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is set; an auto-reset event is reset again by the wait. Always true.
    bool Wait();
    bool IsSet() const;

    // Waits until one of the events is set; its index (the lowest one set). An auto-reset event found
    // set is reset. -1 for an empty list.
    static int WaitForAny(const std::vector<Event*>& events);
    // Waits until every event is set.
    static void WaitForAll(const std::vector<Event*>& events);

private:
    bool m_manual;
    bool m_set;
};

} // namespace platform
