/*
 * Passes work from other threads to the interface thread through an installed poster. Post,
 * PostOnce and Call all go through Hand, which wraps the task in a check of the shared state, so
 * that a Close between posting and running turns it into nothing. The wrapped task holds that
 * state by shared_ptr and can therefore outlive the object.
 */
#include "app/KTPreviewHandover.h"

void KTPreviewHandover::SetPoster(Poster poster) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_poster = std::move(poster);
}

bool KTPreviewHandover::Hand(Task task, int key) {
    std::shared_ptr<State> state = m_state;
    Poster poster;
    unsigned long epoch = 0;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (!state->open || !m_poster)
            return false;
        if (key >= 0) {
            // A task of this key is still waiting to run, so the new one is dropped and reported
            // as accepted.
            if (state->queued[key])
                return true;
            state->queued[key] = true;
        }
        poster = m_poster;
        epoch = state->epoch;
    }
    // Called outside the lock: the wrapped task takes the same mutex, so a poster that ran it at
    // once would deadlock.
    poster([state, epoch, key, task = std::move(task)] {
        {
            std::lock_guard<std::mutex> guard(state->lock);
            // Cleared before the task runs, so that a PostOnce made during it queues another run.
            if (key >= 0)
                state->queued[key] = false;
            if (!state->open || state->epoch != epoch)
                return;
        }
        task();
    });
    return true;
}

bool KTPreviewHandover::Post(Task task) {
    return Hand(std::move(task), -1);
}

bool KTPreviewHandover::PostOnce(int key, Task task) {
    return Hand(std::move(task), key == 0 ? 0 : 1);
}

bool KTPreviewHandover::Call(Task task) {
    std::shared_ptr<State> state = m_state;
    auto done = std::make_shared<bool>(false);
    const bool posted = Hand(
        [state, done, task = std::move(task)] {
            task();
            std::lock_guard<std::mutex> guard(state->lock);
            *done = true;
            state->changed.notify_all();
        },
        -1);
    if (!posted)
        return false;
    std::unique_lock<std::mutex> guard(state->lock);
    const unsigned long epoch = state->epoch;
    // The epoch ends the wait even when Open follows Close before this thread wakes.
    state->changed.wait(guard, [&] { return *done || !state->open || state->epoch != epoch; });
    return *done;
}

void KTPreviewHandover::Close() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->open = false;
    ++m_state->epoch;
    m_state->queued[0] = m_state->queued[1] = false;
    m_state->changed.notify_all();
}

void KTPreviewHandover::Open() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->open = true;
}

bool KTPreviewHandover::IsOpen() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->open;
}
