// Work on several threads, which may not start: a limit on processes or on
// memory leaves the work to the threads that did.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// The threads to work on when none are asked for: as many as the cores.
inline unsigned all_cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(worker) for worker 0 to threads - 1, on up to threads threads
// at once, the calling one (worker 0) among them. work shares the work out
// itself (from a counter, say), so that what a worker whose thread did not
// start would have taken goes to the others.
template <typename Work>
void share_out(unsigned threads, const Work &work) {
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; t++) {
        try {
            pool.emplace_back(work, t);
        } catch (const std::system_error &) {
            break;
        }
    }
    work(0);
    for (std::thread &thread : pool)
        thread.join();
}

// Runs work(i, worker) for each i from 0 to count - 1 on up to threads
// threads, each taking the next chunk of indices from a counter.
template <typename Work>
void share_indices(std::size_t count, unsigned threads, std::size_t chunk, const Work &work) {
    std::atomic<std::size_t> next{0};
    share_out(threads, [&](unsigned worker) {
        for (std::size_t begin; (begin = next.fetch_add(chunk)) < count;) {
            for (std::size_t i = begin; i < std::min(count, begin + chunk); i++)
                work(i, worker);
        }
    });
}

// Runs aside on a thread of its own while here runs on the calling thread,
// for work in which each waits for the other; returns when both are done.
// Returns false, having run neither, when no thread starts.
template <typename Aside, typename Here> bool run_along(const Aside &aside, const Here &here) {
    std::thread thread;
    try {
        thread = std::thread(aside);
    } catch (const std::system_error &) {
        return false;
    }
    here();
    thread.join();
    return true;
}

// Runs aside on a thread of its own while here runs on the calling thread;
// returns when both are done. When no thread starts, aside runs after here.
template <typename Aside, typename Here>
void run_beside(const Aside &aside, const Here &here) {
    if (!run_along(aside, here)) {
        here();
        aside();
    }
}

// Turns: a count that only grows, which one thread waits to reach while
// another moves it on.
//
// Waits until turn reaches value. It spins a while first: the turn is
// usually near, and a thread put to sleep can take long to wake.
inline void wait_for_turn(const std::atomic<std::int64_t> &turn, std::int64_t value) {
    for (int spins = 0; spins < (1 << 12); spins++) {
        if (turn.load(std::memory_order_acquire) >= value)
            return;
        std::this_thread::yield();
    }
    for (std::int64_t seen; (seen = turn.load(std::memory_order_acquire)) < value;)
        turn.wait(seen, std::memory_order_acquire);
}

// Moves the turn on to value.
inline void pass_turn(std::atomic<std::int64_t> *turn, std::int64_t value) {
    turn->store(value, std::memory_order_release);
    turn->notify_all();
}
