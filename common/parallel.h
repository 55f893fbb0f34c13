// Work on several threads, which may not start: a limit on processes or on
// memory leaves the work to the threads that did.
#pragma once

#include <algorithm>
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

// Runs aside on a thread of its own while here runs on the calling thread;
// returns when both are done. When no thread starts, aside runs after here.
template <typename Aside, typename Here>
void run_beside(const Aside &aside, const Here &here) {
    std::thread thread;
    try {
        thread = std::thread(aside);
    } catch (const std::system_error &) {
        here();
        aside();
        return;
    }
    here();
    thread.join();
}
