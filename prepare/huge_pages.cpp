// Room in huge pages, and the points' small rooms carved from pieces of
// one, straight from the kernel.
#include "huge_pages.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "mechanisms.h"

namespace prepare {

namespace {

std::size_t whole(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// Pages for bytes (whole huge pages), aligned to a huge page: mapped a
// huge page longer, then cut to the aligned pages within.
void *aligned_pages(std::size_t bytes) {
    void *mapped = mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = whole(at, HUGE_PAGE);
    if (start > at)
        munmap(mapped, start - at);
    munmap(reinterpret_cast<void *>(start + bytes), at + HUGE_PAGE - start);
    return reinterpret_cast<void *>(start);
}

// The head of a piece of small rooms, at its start (a piece is found from
// a room by the alignment): its rooms not given back, and one more while
// it is its thread's current piece.
struct Piece {
    std::atomic<std::size_t> holders;
};
constexpr std::size_t kHead = 64; // bytes, before the first room

void let_go(unsigned char *piece) {
    auto *head = reinterpret_cast<Piece *>(piece);
    if (head->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        head->~Piece();
        ASAN_UNPOISON_MEMORY_REGION(piece, HUGE_PAGE);
        munmap(piece, HUGE_PAGE);
    }
}

// A thread's current piece, let go when it is full, at the end of a scope
// of huge pieces, or when the thread ends.
struct CurrentPiece {
    unsigned char *piece = nullptr;
    std::size_t used = HUGE_PAGE;
    bool huge = false; // new pieces are asked for as a huge page
    ~CurrentPiece() {
        if (piece != nullptr)
            let_go(piece);
    }
};
thread_local CurrentPiece current;

// Lets go of the current piece, its pages past its rooms given back.
void end_piece(CurrentPiece *c) {
    if (c->piece == nullptr)
        return;
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t kept = whole(c->used, page);
    if (kept < HUGE_PAGE)
        madvise(c->piece + kept, HUGE_PAGE - kept, MADV_DONTNEED);
    let_go(c->piece);
    c->piece = nullptr;
    c->used = HUGE_PAGE;
}

void *small_room(std::size_t bytes) {
    const std::size_t taken = bytes == 0 ? 16 : whole(bytes, 16); // never the end of the piece
    CurrentPiece &c = current;
    if (c.used + taken > HUGE_PAGE) {
        auto *piece = static_cast<unsigned char *>(aligned_pages(HUGE_PAGE));
        if (c.huge)
            madvise(piece, HUGE_PAGE, MADV_HUGEPAGE); // a hint: no matter if refused
        new (piece) Piece{1};
        ASAN_POISON_MEMORY_REGION(piece + kHead, HUGE_PAGE - kHead);
        end_piece(&c);
        c.piece = piece;
        c.used = kHead;
    }
    reinterpret_cast<Piece *>(c.piece)->holders.fetch_add(1, std::memory_order_relaxed);
    unsigned char *room = c.piece + c.used;
    c.used += taken;
    ASAN_UNPOISON_MEMORY_REGION(room, bytes);
    return room;
}

void give_back_small(void *room, std::size_t bytes) {
    ASAN_POISON_MEMORY_REGION(room, bytes);
    const auto at = reinterpret_cast<std::uintptr_t>(room);
    let_go(reinterpret_cast<unsigned char *>(at / HUGE_PAGE * HUGE_PAGE));
}

// Whether room of bytes for points is carved from the pieces.
bool in_pieces(std::size_t bytes) {
    return bytes <= SMALL_ROOM && !without_huge_pages();
}

} // namespace

bool without_huge_pages() {
    static const bool off = without("huge-pages");
    return off;
}

void *huge_room(std::size_t bytes) {
    bytes = whole(bytes, HUGE_PAGE);
    void *room = aligned_pages(bytes);
    madvise(room, bytes, MADV_HUGEPAGE); // a hint: no matter if refused
    return room;
}

void give_back_huge(void *room, std::size_t bytes) {
    munmap(room, whole(bytes, HUGE_PAGE));
}

void *point_room(std::size_t bytes) {
    return in_pieces(bytes) ? small_room(bytes) : ::operator new(bytes);
}

void give_back_point_room(void *room, std::size_t bytes) {
    if (in_pieces(bytes))
        give_back_small(room, bytes);
    else
        ::operator delete(room);
}

HugePieces::HugePieces() {
    end_piece(&current);
    current.huge = true;
}

HugePieces::~HugePieces() {
    end_piece(&current);
    current.huge = false;
}

} // namespace prepare
