#pragma once
// Large blocks in large pages. On this platform the first touch of fresh
// memory is the costly part of filling a large structure, and it is paid per
// page: a 2 MiB page takes one fault where 4 KiB pages take 512. Blocks from
// one large page on are therefore mapped from the system, starting on a large
// page and advised to use large pages; smaller ones come from the heap.
//
// The mapped blocks are not scanned by the leak checker: they are only for
// data that holds no pointers to heap blocks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

inline constexpr std::size_t kLargePage = std::size_t(2) << 20;

// The length a mapped block of that many bytes has: whole small pages, so
// that only a block's last, partial large page is in small pages.
std::size_t MappedLength(std::size_t bytes);
// Maps a length from MappedLength, starting on a large page; raises
// std::bad_alloc when the system has no room.
std::byte* MapLargePages(std::size_t length);
void UnmapLargePages(std::byte* block, std::size_t length) noexcept;
// Resizes a mapped block (lengths from MappedLength) keeping its pages; the
// block may move. Raises std::bad_alloc when the system has no room, the
// block then staying as it was.
std::byte* RemapLargePages(std::byte* block, std::size_t length, std::size_t newLength);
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

// An array of trivially copyable values whose memory is resized in place: a
// mapped one keeps its pages when it grows, so that only the added pages are
// fresh (the system clears every fresh page once) and the old and the new
// array are never held at once. The values are undefined after a Resize.
// Copies are deep.
template <class T>
class TResizableArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TResizableArray() = default;
    TResizableArray(const TResizableArray& other)
    {
        Resize(other.m_size);
        if (m_size > 0)
            std::memcpy(static_cast<void*>(m_data), other.m_data, m_size * sizeof(T));
    }
    TResizableArray& operator=(const TResizableArray& other)
    {
        if (this != &other) {
            TResizableArray copy(other);
            swap(copy);
        }
        return *this;
    }
    TResizableArray(TResizableArray&& other) noexcept { swap(other); }
    TResizableArray& operator=(TResizableArray&& other) noexcept
    {
        TResizableArray gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~TResizableArray() { Free(); }

    void swap(TResizableArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_mapped, other.m_mapped);
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    // Room for count values.
    void Resize(std::size_t count)
    {
        if (count == m_size)
            return;
        const std::size_t bytes = count * sizeof(T);
        if (m_mapped > 0 && IsMappedSize(bytes)) {
            const std::size_t length = MappedLength(bytes);
            m_data = reinterpret_cast<T*>(RemapLargePages(reinterpret_cast<std::byte*>(m_data), m_mapped, length));
            m_mapped = length;
            m_size = count;
            return;
        }
        Free();
        if (count == 0)
            return;
        if (IsMappedSize(bytes)) {
            const std::size_t length = MappedLength(bytes);
            m_data = reinterpret_cast<T*>(MapLargePages(length));
            m_mapped = length;
        } else {
            m_data = static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        }
        m_size = count;
    }

    // Room for count values, keeping those there are (as far as they fit).
    void Grow(std::size_t count)
    {
        if (count == m_size)
            return;
        // A mapped block is resized with its pages, values and all.
        if (m_mapped > 0 && IsMappedSize(count * sizeof(T))) {
            Resize(count);
            return;
        }
        TResizableArray grown;
        grown.Resize(count);
        if (const std::size_t keep = std::min(count, m_size); keep > 0)
            std::memcpy(static_cast<void*>(grown.m_data), m_data, keep * sizeof(T));
        swap(grown);
    }

private:
    void Free() noexcept
    {
        if (m_mapped > 0)
            UnmapLargePages(reinterpret_cast<std::byte*>(m_data), m_mapped);
        else if (m_data)
            ::operator delete(m_data, std::align_val_t(alignof(T)));
        m_data = nullptr;
        m_size = 0;
        m_mapped = 0;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0; // the mapped length; 0 for a block of the heap
};

} // namespace platform
