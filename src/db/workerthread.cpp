// SPDX-License-Identifier: GPL-3.0-or-later

#include "workerthread.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

struct TWorkerThread::TState
{
    std::thread Thread;
    bool Released = false;
    bool Finished = false; // the work and what it held are gone
};

namespace {

// The threads let go, once their work is done, until they are joined.
struct TReleased
{
    std::mutex Mutex;
    std::vector<std::thread> Ending;
    bool Exiting = false;
};

// Never destroyed: a thread held back at exit still reaches it.
TReleased& Released()
{
    static auto* released = new TReleased;
    return *released;
}

void JoinAll(std::vector<std::thread>& threads)
{
    for (std::thread& t : threads)
        t.join();
    threads.clear();
}

// The threads let go that have done their work; none ends after this.
void FinishAtExit()
{
    TReleased& r = Released();
    std::vector<std::thread> ending;
    {
        const std::lock_guard lock(r.Mutex);
        r.Exiting = true;
        ending.swap(r.Ending);
    }
    JoinAll(ending);
}

void Run(const std::shared_ptr<TWorkerThread::TState>& state, std::function<void()>& work)
{
    work();
    work = nullptr; // what the work held goes here, on this thread
    TReleased& r = Released();
    std::unique_lock lock(r.Mutex);
    state->Finished = true;
    if (!state->Released) return; // its owner joins it
    if (r.Exiting) {
        lock.unlock();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    r.Ending.push_back(std::move(state->Thread));
}

} // namespace

TWorkerThread::TWorkerThread(std::function<void()> work) : FState(std::make_shared<TState>())
{
    static const bool registered = std::atexit(FinishAtExit) == 0;
    (void)registered;
    // The threads let go that have ended since the last start.
    std::vector<std::thread> ending;
    TReleased& r = Released();
    {
        const std::lock_guard lock(r.Mutex);
        ending.swap(r.Ending);
        // Under the lock: the thread moves itself away at its end.
        FState->Thread =
            std::thread([state = FState, work = std::move(work)]() mutable { Run(state, work); });
    }
    JoinAll(ending);
}

TWorkerThread::~TWorkerThread()
{
    Release();
}

void TWorkerThread::Join()
{
    {
        const std::lock_guard lock(Released().Mutex);
        if (FState->Released) return;
    }
    if (FState->Thread.joinable()) FState->Thread.join();
}

void TWorkerThread::Release()
{
    std::thread finished;
    {
        const std::lock_guard lock(Released().Mutex);
        if (FState->Released || !FState->Thread.joinable()) return;
        FState->Released = true;
        // A thread already past its work is only ending: it is joined here.
        if (FState->Finished) finished = std::move(FState->Thread);
    }
    if (finished.joinable()) finished.join();
}
