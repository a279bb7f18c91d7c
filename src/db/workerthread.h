// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <memory>

// A thread of its own for driver calls, so that the window never waits on
// the network. Whoever starts it takes its result and then joins it; one
// whose caller stops waiting (a statement whose server does not answer) is
// let go and ends on its own when its call returns.
//
// The program must not end while such a thread ends: Windows stops the other
// threads at exit wherever they are, and one stopped while it ends leaves the
// C runtime's thread-key lock held, which the exit then waits for without
// end. So as the program exits, the threads let go that are ending are waited
// for, and those still in their call are held back from ending.
class TWorkerThread
{
public:
    explicit TWorkerThread(std::function<void()> work);
    // Lets the thread go unless it was joined.
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Waits for the work and everything it held to be gone, and the thread
    // with them.
    void Join();
    // Stops waiting for it: it ends on its own.
    void Release();

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
