#pragma once
// KTPreviewHandover: what the preview and export workers ask of the interface thread. A worker never
// touches a window: it hands each window step over as a task that the interface thread runs in the
// order the tasks came, through the poster the view installs (its own event queue). A worker that needs
// the answer (a file prompt) waits until its task has run. Once closed, tasks not yet run are dropped
// and waits end at once.
//
// Threads: Post, PostOnce and Call from workers (or the interface thread); the tasks, Open and Close on
// the interface thread. Every member is guarded by the one lock.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class KTPreviewHandover {
public:
    using Task = std::function<void()>;
    using Poster = std::function<void(Task)>;

    // The poster hands a task to the interface thread, which runs it later.
    void SetPoster(Poster poster);
    // Runs the task on the interface thread; false when closed (the task is dropped).
    bool Post(Task task);
    // As Post, unless a task posted under the same key (0 or 1) has not run yet: repaints coalesce.
    bool PostOnce(int key, Task task);
    // Posts the task and waits until it has run; false when it never will (closed before or meanwhile).
    bool Call(Task task);
    // Serving stops: queued tasks are dropped, waits end. Open serves again.
    void Close();
    void Open();
    bool IsOpen() const;

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool open = true;
        // Per key: a coalesced task is queued.
        bool queued[2] = {false, false};
        // Counts the closes, so that a task posted before a close never runs after a reopen.
        unsigned long epoch = 0;
    };
    bool Hand(Task task, int key);

    Poster m_poster;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
