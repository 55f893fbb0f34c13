// Work on several threads, which may not start: a limit on processes or on
// memory leaves the work to the threads that did. A worker's exception (an
// allocation that failed) is caught where its work starts and raised again
// on the thread that waits for the work, once every worker is done, so that
// it ends the run as it would on one thread. Workers hold back the signals
// that end a program, which go to the main thread: it holds them while it
// puts an output in place.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "mechanisms.h"
#include "temporary_names.h"

// The threads to work on when none are asked for: as many as the cores
// this process may run on (a container's or taskset's share of them, not
// every core of the machine).
inline unsigned all_cores() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Whether another thread may start and leave the work room: under a limit
// on address space (ulimit -v), each thread's stack takes much of it (8
// MB, as a rule), and a thread that starts where the work's own memory
// would have been ends the run for want of memory. A thread starts only
// while this much more could still be mapped.
inline bool room_for_another_thread() {
    constexpr std::size_t kRoom = std::size_t{32} << 20;
    void *room =
        mmap(nullptr, kRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, kRoom);
    return true;
}

// The core a thread runs on now, or -1 where that is not known.
inline int current_core() {
#ifdef __linux__
    return sched_getcpu();
#else
    return -1;
#endif
}

// Moves a new worker of a crew, the index-th (from 1), once to another of
// the allowed cores than its creator's (core), the workers spread over
// them in turn, then lets it run on any of them again. The kernel may
// start a thread on its creator's core and leave it there for tens of
// milliseconds while another allowed core idles: seen on two cores of a
// virtual machine, where the two threads of a crew's first pass then took
// as long as one, one run in two.
inline void move_off(int core, unsigned index) {
#ifdef __linux__
    cpu_set_t allowed;
    if (core < 0 || index == 0 || without("spread") ||
        sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    const int others = CPU_COUNT(&allowed) - (CPU_ISSET(core, &allowed) ? 1 : 0);
    if (others < 1)
        return;
    int skip = static_cast<int>((index - 1) % static_cast<unsigned>(others));
    for (int c = 0; c < CPU_SETSIZE; c++) {
        if (!CPU_ISSET(c, &allowed) || c == core || skip-- > 0)
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            sched_setaffinity(0, sizeof allowed, &allowed);
        return;
    }
#else
    (void)core;
    (void)index;
#endif
}

// A worker's own figures on a cache line of their own: workers that add to
// figures beside each other's for every item they take would pass the line
// from core to core at each.
template <typename T> struct alignas(64) OwnLine { T value{}; };

// Holds back SIGINT, SIGTERM and SIGHUP on the calling thread, a worker.
inline void hold_ending_signals() {
    const sigset_t ending = ending_signals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

// Runs work, keeping the exception it ends with in *failure.
template <typename Work> void run_caught(const Work &work, std::exception_ptr *failure) {
    try {
        work();
    } catch (...) {
        *failure = std::current_exception();
    }
}

// A step of work that waits for turns and passes them: when a step fails,
// the steps after it, on any thread, are skipped and their turns still
// passed, so that no thread waits for a turn that never comes. Runs step
// unless *failed; an exception it ends with is kept in *mine (the worker's
// own, for raise_kept once it has passed its turns) and sets *failed.
template <typename Step>
void run_step(const Step &step, std::atomic<bool> *failed, std::exception_ptr *mine) {
    if (failed->load(std::memory_order_relaxed))
        return;
    run_caught(step, mine);
    if (*mine)
        failed->store(true, std::memory_order_relaxed);
}

// Raises again a worker's kept exception, if it has one.
inline void raise_kept(const std::exception_ptr &kept) {
    if (kept)
        std::rethrow_exception(kept);
}

// Raises again the first of failures that holds an exception.
inline void raise_first(const std::exception_ptr *failures, std::size_t count) {
    for (std::size_t i = 0; i < count; i++) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
    }
}

// Threads kept for the passes of one run, each waiting for its share of
// the next pass: starting threads anew for a pass can cost a millisecond,
// as much as the pass itself. The crew grows to the threads a pass asks
// for, as far as they start, and its threads end with it.
struct Crew {
    std::mutex state; // guards what follows
    std::condition_variable roundStarted, roundDone;
    std::vector<std::thread> threads; // workers 1, 2 and on
    void (*call)(const void *work, unsigned worker) = nullptr;
    const void *work = nullptr;
    std::uint64_t round = 0;
    unsigned taking = 0; // workers 1 to taking take part in the round
    unsigned left = 0;   // of them, those not done
    bool busy = false;   // a round goes on
    bool ending = false;
    std::exception_ptr failure; // a worker's of this round, the first

    Crew() = default;
    Crew(const Crew &) = delete;
    Crew &operator=(const Crew &) = delete;
    ~Crew() {
        {
            std::lock_guard<std::mutex> hold(state);
            ending = true;
        }
        roundStarted.notify_all();
        for (std::thread &thread : threads)
            thread.join();
    }
};

// A crew's worker: runs its share of each round it takes part in.
inline void serve_crew(Crew *crew, unsigned worker, std::uint64_t seen, int core) {
    move_off(core, worker);
    hold_ending_signals();
    std::unique_lock<std::mutex> hold(crew->state);
    for (;;) {
        crew->roundStarted.wait(hold, [&] { return crew->ending || crew->round != seen; });
        if (crew->ending)
            return;
        seen = crew->round;
        if (worker > crew->taking)
            continue;
        const auto call = crew->call;
        const void *work = crew->work;
        hold.unlock();
        std::exception_ptr failure;
        run_caught([&] { call(work, worker); }, &failure);
        hold.lock();
        if (failure && !crew->failure)
            crew->failure = failure;
        if (--crew->left == 0)
            crew->roundDone.notify_one();
    }
}

// Starts a round of call(work, worker) on the crew's workers 1 to
// threads - 1, as many of them as start (crew->taking). Returns false,
// starting nothing, when a round goes on already (work asked for from
// within its work, or from another thread at once).
inline bool start_crew_round(Crew *crew, unsigned threads, void (*call)(const void *, unsigned),
                             const void *work) {
    std::unique_lock<std::mutex> hold(crew->state);
    if (crew->busy)
        return false;
    crew->busy = true;
    while (crew->threads.size() + 1 < threads && room_for_another_thread()) {
        try {
            // It starts as one that saw the round before this one.
            crew->threads.emplace_back(serve_crew, crew,
                                       static_cast<unsigned>(crew->threads.size() + 1), crew->round,
                                       current_core());
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    crew->call = call;
    crew->work = work;
    crew->taking = std::min(threads - 1, static_cast<unsigned>(crew->threads.size()));
    crew->left = crew->taking;
    crew->round++;
    hold.unlock();
    crew->roundStarted.notify_all();
    return true;
}

// Waits until the workers of the round started are done; the exception
// one of them ended with, the first, goes to *failure.
inline void end_crew_round(Crew *crew, std::exception_ptr *failure) {
    std::unique_lock<std::mutex> hold(crew->state);
    crew->roundDone.wait(hold, [&] { return crew->left == 0; });
    crew->busy = false;
    *failure = crew->failure;
    crew->failure = nullptr;
}

// Runs call(work, worker) for worker 0 to threads - 1 on the crew, the
// calling thread (worker 0) among them. Returns false, having run nothing,
// when a round of the crew goes on already. Raises a worker's exception
// again once the round is done.
inline bool share_on_crew(Crew *crew, unsigned threads, void (*call)(const void *, unsigned),
                          const void *work) {
    if (!start_crew_round(crew, threads, call, work))
        return false;
    std::exception_ptr failures[2];
    run_caught([&] { call(work, 0); }, &failures[0]);
    end_crew_round(crew, &failures[1]);
    raise_first(failures, 2);
    return true;
}

// Runs aside(worker) for workers 1 to threads - 1 of the crew while here
// runs on the calling thread, and returns when all are done: for a step
// that must run on one thread, beside work shared out as share_out's is
// (aside shares it itself). When no worker takes part (none starts, or
// the crew is busy), aside(1) runs after here.
template <typename Aside, typename Here>
void run_beside_crew(Crew *crew, unsigned threads, const Aside &aside, const Here &here) {
    const auto call = [](const void *w, unsigned worker) {
        (*static_cast<const Aside *>(w))(worker);
    };
    if (threads < 2 || !start_crew_round(crew, threads, call, &aside)) {
        here();
        aside(1);
        return;
    }
    std::exception_ptr failures[2];
    const bool alone = crew->taking == 0; // set by this thread, when it started the round
    run_caught(here, &failures[0]);
    end_crew_round(crew, &failures[1]);
    if (alone && !failures[0])
        run_caught([&] { aside(1); }, &failures[1]);
    raise_first(failures, 2);
}

// Runs work(worker) for worker 0 to threads - 1, on up to threads threads
// at once, the calling one (worker 0) among them: those of crew when one
// is given and free, else threads started for it. work shares the work out
// itself (from a counter, say), so that what a worker whose thread did not
// start would have taken goes to the others.
template <typename Work> void share_out(unsigned threads, const Work &work, Crew *crew = nullptr) {
    const auto call = [](const void *w, unsigned worker) {
        (*static_cast<const Work *>(w))(worker);
    };
    if (threads > 1 && crew != nullptr && share_on_crew(crew, threads, call, &work))
        return;
    std::vector<std::thread> pool;
    pool.reserve(threads);
    std::vector<std::exception_ptr> failures(threads);
    for (unsigned t = 1; t < threads && room_for_another_thread(); t++) {
        try {
            pool.emplace_back([&work, &failures, t] {
                hold_ending_signals();
                run_caught([&] { work(t); }, &failures[t]);
            });
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    run_caught([&] { work(0); }, &failures[0]);
    for (std::thread &thread : pool)
        thread.join();
    raise_first(failures.data(), failures.size());
}

// Runs work(i, worker) for each i from 0 to count - 1 on up to threads
// threads (of crew, when given), each taking the next chunk of indices
// from a counter.
template <typename Work>
void share_indices(std::size_t count, unsigned threads, std::size_t chunk, const Work &work,
                   Crew *crew = nullptr) {
    std::atomic<std::size_t> next{0};
    share_out(
        threads,
        [&](unsigned worker) {
            for (std::size_t begin; (begin = next.fetch_add(chunk)) < count;) {
                for (std::size_t i = begin; i < std::min(count, begin + chunk); i++)
                    work(i, worker);
            }
        },
        crew);
}

// Runs aside on a thread of its own while here runs on the calling thread,
// for work in which each waits for the other; returns when both are done.
// Returns false, having run neither, when no thread starts.
template <typename Aside, typename Here> bool run_along(const Aside &aside, const Here &here) {
    std::exception_ptr failures[2];
    std::thread thread;
    if (!room_for_another_thread())
        return false;
    try {
        thread = std::thread([&] {
            hold_ending_signals();
            run_caught(aside, &failures[1]);
        });
    } catch (const std::system_error &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    run_caught(here, &failures[0]);
    thread.join();
    raise_first(failures, 2);
    return true;
}

// Runs aside on a thread of its own while here runs on the calling thread;
// returns when both are done. When no thread starts, aside runs after here.
template <typename Aside, typename Here> void run_beside(const Aside &aside, const Here &here) {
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
