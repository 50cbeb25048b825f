// The preview workers' hand-over to the interface thread, with a thread of the test standing for the
// interface thread's event queue.
#include "app/KTPreviewHandover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// An event queue served by its own thread while it runs.
class FakeInterface {
public:
    FakeInterface() = default;
    ~FakeInterface() { Stop(); }

    // Wakes the serving thread, if there is one. Before Start, or when Start is never called,
    // tasks pile up here for RunPending to run.
    void Post(std::function<void()> task) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(std::move(task));
        m_changed.notify_all();
    }
    void Start() {
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> guard(m_lock);
            while (true) {
                // The stop flag alone does not end the loop. The thread leaves only once the queue
                // is empty too, so tasks posted before Stop still run.
                m_changed.wait(guard, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                std::function<void()> task = std::move(m_queue.front());
                m_queue.pop_front();
                // The lock is released while the task runs, so that the task itself and other
                // threads can call Post. Holding it would deadlock a task that posts.
                guard.unlock();
                task();
                guard.lock();
            }
        });
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
            m_changed.notify_all();
        }
        // The join happens outside the lock, which the serving thread needs to drain the queue and
        // leave. On a second call, such as the destructor's after an explicit Stop, the thread is
        // no longer joinable and nothing happens.
        if (m_thread.joinable())
            m_thread.join();
    }
    size_t Pending() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_queue.size();
    }
    // Runs what is queued on the calling thread.
    void RunPending() {
        std::deque<std::function<void()>> queue;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Swapping the queue out lets the tasks run without the lock. A task posted by one of
            // them waits for the next RunPending.
            queue.swap(m_queue);
        }
        for (auto& task : queue)
            task();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

TEST(PreviewHandoverTest, TasksOfSeveralWorkersRunOnTheInterfaceThreadInTheOrderEachPostedThem) {
    FakeInterface ui;
    KTPreviewHandover handover;
    handover.SetPoster([&ui](KTPreviewHandover::Task task) { ui.Post(std::move(task)); });
    ui.Start();
    std::vector<int> seen[2]; // touched by the interface thread only
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 500; ++i)
                handover.Post([&seen, w, i] { seen[w].push_back(i); });
            // A call returns once its task and every earlier one of this worker ran.
            int answer = 0;
            // The task writes to a local of the worker by reference, which works because the call
            // does not return until the task has run.
            EXPECT_TRUE(handover.Call([&answer] { answer = 42; }));
            EXPECT_EQ(answer, 42);
        });
    for (auto& worker : workers)
        worker.join();
    // Stop drains the queue and joins the interface thread, so the lists below are read with no
    // thread left writing to them.
    ui.Stop();
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), 500u);
        for (int i = 0; i < 500; ++i)
            EXPECT_EQ(list[size_t(i)], i);
    }
}

TEST(PreviewHandoverTest, RepaintsPostedOnceCoalesceUntilTheQueuedOneRan) {
    FakeInterface ui;
    KTPreviewHandover handover;
    handover.SetPoster([&ui](KTPreviewHandover::Task task) { ui.Post(std::move(task)); });
    int repaints = 0;
    for (int i = 0; i < 10; ++i)
        handover.PostOnce(0, [&repaints] { ++repaints; });
    handover.PostOnce(1, [] {});
    // Ten posts under key 0 leave one task in the queue and the single post under key 1 adds
    // another, which makes two.
    EXPECT_EQ(ui.Pending(), 2u);
    ui.RunPending();
    EXPECT_EQ(repaints, 1);
    // The queued repaint has run, so key 0 accepts a task again and the count goes from 1 to 2.
    handover.PostOnce(0, [&repaints] { ++repaints; });
    ui.RunPending();
    EXPECT_EQ(repaints, 2);
}

TEST(PreviewHandoverTest, ClosingDropsQueuedTasksAndEndsAWaitingCall) {
    FakeInterface ui; // never started: nothing is served
    KTPreviewHandover handover;
    handover.SetPoster([&ui](KTPreviewHandover::Task task) { ui.Post(std::move(task)); });
    std::atomic<bool> ran{false};
    handover.Post([&ran] { ran = true; });
    // Starts at -1, so that a 0 can only come from a call that returned false.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = handover.Call([&ran] { ran = true; }) ? 1 : 0; });
    // Waits until both tasks are in the queue, so that the close meets a call already posted and
    // not one still to come.
    while (ui.Pending() < 2)
        std::this_thread::yield();
    handover.Close();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    // Reopened, the tasks queued before the close still never run; new ones do.
    handover.Open();
    // The fake's queue still holds the two entries posted before the close. Running them must not
    // reach the tasks inside, so the flag stays false.
    ui.RunPending();
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(handover.Post([&ran] { ran = true; }));
    ui.RunPending();
    EXPECT_TRUE(ran.load());
}

TEST(PreviewHandoverTest, NothingIsPostedWhileClosedOrWithoutAPoster) {
    KTPreviewHandover handover;
    EXPECT_FALSE(handover.Post([] {}));
    FakeInterface ui;
    handover.SetPoster([&ui](KTPreviewHandover::Task task) { ui.Post(std::move(task)); });
    handover.Close();
    EXPECT_FALSE(handover.Post([] {}));
    EXPECT_FALSE(handover.Call([] {}));
    EXPECT_EQ(ui.Pending(), 0u);
}

} // namespace
