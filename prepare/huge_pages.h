// Room for large vectors in huge pages of their own.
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

    static bool huge(std::size_t n) { return n >= HUGE_PAGE / sizeof(T); }
    T *allocate(std::size_t n) {
        return huge(n) && !without_huge_pages() ? static_cast<T *>(huge_room(n * sizeof(T)))
                                                : std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) {
        if (huge(n) && !without_huge_pages())
            give_back_huge(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const HugePageAllocator<U> &) const { return true; }
};

} // namespace prepare
