// Room for the partials and their points in huge pages.
#pragma once

#include <cstddef>
#include <memory>

namespace prepare {

inline constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20; // bytes

// Room of bytes (HUGE_PAGE or more) in huge pages of its own, where the
// kernel grants them, and its giving back. Throws std::bad_alloc.
void *huge_room(std::size_t bytes);
void give_back_huge(void *room, std::size_t bytes);

// Whether the benchmark switched huge pages off (the heap's room instead).
bool without_huge_pages();

// The allocator of the vectors of an analysis of 100,000 partials that
// grow large (the partials, the open partials by index): each of their
// pages would fault once, one by one, while a huge page faults once for
// 512 of them. Smaller room, and room that may stay untouched (the
// partials' points, whose room is foreseen), is left to the heap, where
// a page never touched takes no memory.
template <typename T> struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U> &) {}

    static bool huge(std::size_t n) { return n >= HUGE_PAGE / sizeof(T) && !without_huge_pages(); }
    T *allocate(std::size_t n) {
        return huge(n) ? static_cast<T *>(huge_room(n * sizeof(T)))
                       : std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) {
        if (huge(n))
            give_back_huge(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const HugePageAllocator<U> &) const { return true; }
};

// Room for the partials' points, from any thread: room of SMALL_ROOM bytes
// at most is carved in turn from the calling thread's current piece of a
// huge page (aligned to 16); larger room is the heap's, where room
// foreseen and never touched takes no memory. A piece goes back once its
// thread has moved on to another and every room in it is given back.
// Throws std::bad_alloc. SMALL_ROOM stays under the 64 KiB from which the
// reading gives a vector's pages back to the system at once (release()).
inline constexpr std::size_t SMALL_ROOM = std::size_t{16} << 10;
void *point_room(std::size_t bytes);
void give_back_point_room(void *room, std::size_t bytes);

// While one lives, the calling thread's new pieces are asked for as huge
// pages: for the reading, which fills piece after piece. At its end the
// current piece's pages past its rooms go back, so that the rooms the
// thread takes later (a few) cost only the pages they touch.
struct HugePieces {
    HugePieces();
    ~HugePieces();
    HugePieces(const HugePieces &) = delete;
    HugePieces &operator=(const HugePieces &) = delete;
};

// The allocator of the partials' points: an analysis of 100,000 short
// partials makes as many small vectors, which would each take a malloc of
// their own on pages touched for the first time. Out of line, so that the
// vectors' code stays as with the standard allocator where it runs for
// every row.
template <typename T> struct PointAllocator {
    using value_type = T;
    PointAllocator() = default;
    template <typename U> PointAllocator(const PointAllocator<U> &) {}

    T *allocate(std::size_t n) { return static_cast<T *>(point_room(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) { give_back_point_room(p, n * sizeof(T)); }
    template <typename U> bool operator==(const PointAllocator<U> &) const { return true; }
};

} // namespace prepare
