/*
 * Maps large blocks from the system on large page boundaries and keeps count of the bytes handed
 * out. A block given back goes first to a bounded store, from which the next request is served
 * before new memory is mapped. The counters are relaxed atomics and the store has a mutex, so
 * threads may map and unmap at once. On systems other than Linux no size counts as mapped, and the
 * heap serves every block.
 */
#include "platform/largepages.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

namespace {
std::atomic<std::int64_t> g_mappedBytes{0};
std::atomic<std::int64_t> g_mappedPeak{0};

void Mapped(std::int64_t bytes)
{
    const std::int64_t now = g_mappedBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = g_mappedPeak.load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into peak, so the loop ends once this thread has
    // raised it or another has set one at least as high.
    while (now > peak && !g_mappedPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void Unmapped(std::int64_t bytes) { g_mappedBytes.fetch_sub(bytes, std::memory_order_relaxed); }
} // namespace

#ifdef __linux__

bool IsMappedSize(std::size_t bytes) { return bytes >= kLargePage; }

std::size_t MappedLength(std::size_t bytes)
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 2097153 bytes become 2101248, which is 513
    // pages.
    return (bytes + page - 1) / page * page;
}

// Blocks given back are kept, up to a bound, for the next ones: a run that
// drops its structures and builds them again then finds its pages already
// there instead of having the system clear them once more.
constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

struct TKept {
    std::mutex mutex;
    std::vector<std::pair<std::byte*, std::size_t>> blocks;
    std::size_t bytes = 0;
};
TKept& Kept()
{
    static TKept* kept = new TKept; // outlives every static that frees a block
    return *kept;
}

std::byte* TakeKept(std::size_t length)
{
    TKept& kept = Kept();
    std::lock_guard lock(kept.mutex);
    std::size_t best = kept.blocks.size();
    for (std::size_t i = 0; i < kept.blocks.size(); ++i) {
        const std::size_t size = kept.blocks[i].second;
        // Best fit: the smallest block that is long enough. Of 8, 4 and 6 MiB, a request for 5
        // takes the 6.
        if (size >= length && (best == kept.blocks.size() || size < kept.blocks[best].second))
            best = i;
    }
    if (best == kept.blocks.size())
        return nullptr;
    auto [block, size] = kept.blocks[best];
    kept.blocks.erase(kept.blocks.begin() + std::ptrdiff_t(best));
    kept.bytes -= size;
    // The surplus tail goes back to the system, so the block has exactly the length its owner will
    // later pass when freeing it.
    if (size > length)
        munmap(block + length, size - length);
    return block;
}

bool Keep(std::byte* block, std::size_t length)
{
    TKept& kept = Kept();
    std::lock_guard lock(kept.mutex);
    // Refusing leaves the block with the caller, who must then unmap it.
    if (kept.bytes + length > kKeptBytes)
        return false;
    kept.blocks.emplace_back(block, length);
    kept.bytes += length;
    return true;
}

std::byte* MapLargePages(std::size_t length)
{
    // A kept block still holds its former contents, unlike a fresh mapping, which is zeroed;
    // callers must not count on zeros.
    if (std::byte* kept = TakeKept(length)) {
        Mapped(std::int64_t(length));
        return kept;
    }
    // One large page more than needed guarantees an aligned start inside the mapping. If it begins
    // 1 MiB before a boundary, 1 MiB is cut from the front and 1 MiB from the end.
    void* mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<std::byte*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    auto* aligned = reinterpret_cast<std::byte*>((address + kLargePage - 1) & ~(kLargePage - 1));
    if (aligned != start)
        munmap(start, std::size_t(aligned - start));
    // The start moves by less than a large page, so there is always a tail to cut.
    if (const std::size_t tail = kLargePage - std::size_t(aligned - start))
        munmap(aligned + length, tail);
    madvise(aligned, length, MADV_HUGEPAGE);
    Mapped(std::int64_t(length));
    return aligned;
}

void UnmapLargePages(std::byte* block, std::size_t length) noexcept
{
    if (!block)
        return;
    // Kept blocks leave the count here, so MappedBytes() covers only blocks in use.
    Unmapped(std::int64_t(length));
    if (!Keep(block, length))
        munmap(block, length);
}

std::byte* RemapLargePages(std::byte* block, std::size_t length, std::size_t newLength)
{
    void* moved = mremap(block, length, newLength, MREMAP_MAYMOVE);
    // A failed mremap leaves the old mapping intact, so the caller still owns the block at its old
    // length.
    if (moved == MAP_FAILED)
        throw std::bad_alloc();
    auto* at = static_cast<std::byte*>(moved);
    if (newLength > length) {
        madvise(at, newLength, MADV_HUGEPAGE);
        Mapped(std::int64_t(newLength - length));
    } else {
        Unmapped(std::int64_t(length - newLength));
    }
    return at;
}

void MovePages(std::byte* block, std::size_t length, std::byte* target)
{
    if (mremap(block, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, target) != MAP_FAILED) {
        // The pages take the place of those at target, which are already counted in the block
        // around it, so the total drops by length.
        Unmapped(std::int64_t(length));
        return;
    }
    std::memcpy(target, block, length);
    UnmapLargePages(block, length);
}

#else

// Elsewhere every block comes from the heap.
bool IsMappedSize(std::size_t) { return false; }
std::size_t MappedLength(std::size_t bytes) { return bytes; }
// Not reached through the containers, which ask IsMappedSize() first.
std::byte* MapLargePages(std::size_t) { throw std::bad_alloc(); }
void UnmapLargePages(std::byte*, std::size_t) noexcept {}
std::byte* RemapLargePages(std::byte*, std::size_t, std::size_t) { throw std::bad_alloc(); }
void MovePages(std::byte*, std::size_t, std::byte*) { throw std::bad_alloc(); }

#endif

std::int64_t MappedBytes() { return g_mappedBytes.load(std::memory_order_relaxed); }
std::int64_t MappedBytesPeak() { return g_mappedPeak.load(std::memory_order_relaxed); }
// The peak restarts from what is mapped now, not from zero, so it does not begin below the current
// count.
void ResetMappedBytesPeak() { g_mappedPeak.store(MappedBytes(), std::memory_order_relaxed); }

} // namespace platform
