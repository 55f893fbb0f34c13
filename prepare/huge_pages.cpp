// Room in huge pages, straight from the kernel.
#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "mechanisms.h"

namespace prepare {

namespace {

std::size_t whole_huge_pages(std::size_t bytes) {
    return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

} // namespace

bool without_huge_pages() {
    static const bool off = without("huge-pages");
    return off;
}

void *huge_room(std::size_t bytes) {
    bytes = whole_huge_pages(bytes);
    // Mapped a huge page longer, then cut to the huge pages within; given
    // back to the system as soon as it is freed.
    void *mapped = mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (at + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (start > at)
        munmap(mapped, start - at);
    munmap(reinterpret_cast<void *>(start + bytes), at + HUGE_PAGE - start);
    void *room = reinterpret_cast<void *>(start);
    madvise(room, bytes, MADV_HUGEPAGE); // a hint: no matter if refused
    return room;
}

void give_back_huge(void *room, std::size_t bytes) {
    munmap(room, whole_huge_pages(bytes));
}

} // namespace prepare
