#pragma once
// Large blocks in large pages. On this platform the first touch of fresh
// memory is the costly part of filling a large structure, and it is paid per
// page: a 2 MiB page takes one fault where 4 KiB pages take 512. Blocks from
// one large page on are therefore mapped from the system, starting on a large
// page and advised to use large pages; smaller ones come from the heap.
//
// The mapped blocks are not scanned by the leak checker: they are only for
// data that holds no pointers to heap blocks.

#include <cstddef>
#include <cstdint>
#include <new>

namespace platform {

inline constexpr std::size_t kLargePage = std::size_t(2) << 20;

// The length a mapped block of that many bytes has: whole small pages, so
// that only a block's last, partial large page is in small pages.
std::size_t MappedLength(std::size_t bytes);
// Maps a length from MappedLength, starting on a large page; raises
// std::bad_alloc when the system has no room.
std::byte* MapLargePages(std::size_t length);
void UnmapLargePages(std::byte* block, std::size_t length) noexcept;
// Moves a mapped block's pages to `target`, a page boundary within another
// mapped block, without copying them where the system allows; the block is
// unmapped afterwards either way.
void MovePages(std::byte* block, std::size_t length, std::byte* target);
// The bytes mapped now, and their highest count since the last reset, for
// measurements.
std::int64_t MappedBytes();
std::int64_t MappedBytesPeak();
void ResetMappedBytesPeak();
// Whether blocks of that size are mapped.
bool IsMappedSize(std::size_t bytes);

// An allocator for standard containers of such data.
template <class T>
struct TLargePageAllocator {
    using value_type = T;
    TLargePageAllocator() = default;
    template <class U>
    TLargePageAllocator(const TLargePageAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (IsMappedSize(bytes))
            return reinterpret_cast<T*>(MapLargePages(MappedLength(bytes)));
        return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
    }
    void deallocate(T* block, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (IsMappedSize(bytes))
            UnmapLargePages(reinterpret_cast<std::byte*>(block), MappedLength(bytes));
        else
            ::operator delete(block, std::align_val_t(alignof(T)));
    }
    template <class U>
    bool operator==(const TLargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace platform
