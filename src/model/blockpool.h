#pragma once
// A free list of equal blocks, for the small objects that trees make and
// free by the ten thousand (their nodes and the nodes' records). Taking and
// returning a block is a pointer swap; the general heap spends far more on a
// large tree freed node by node than on anything else the tree does. Blocks
// come in chunks that are kept for the next tree and never given back.
//
// Only the user-interface thread makes trees; there is no locking. Under
// AddressSanitizer a block on the free list is poisoned (its link is read
// and written unpoisoned), so a node used after it was freed is still caught.

#include <cstddef>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TVR_BLOCKPOOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVR_BLOCKPOOL_POISON 1
#endif
#endif
#ifdef TVR_BLOCKPOOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace model {

class TBlockPool {
public:
    explicit TBlockPool(std::size_t blockSize);
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    std::size_t BlockSize() const { return m_blockSize; }

    void* Take()
    {
        if (!m_free)
            Grow();
        Link* block = m_free;
        Unpoison(block);
        m_free = block->next;
        return block;
    }

    void Give(void* block)
    {
        Unpoison(block);
        Link* link = static_cast<Link*>(block);
        link->next = m_free;
        m_free = link;
        Poison(link);
    }

private:
    struct Link {
        Link* next;
    };

    void Grow();
#ifdef TVR_BLOCKPOOL_POISON
    void Poison(void* block) const { ASAN_POISON_MEMORY_REGION(block, m_blockSize); }
    void Unpoison(void* block) const { ASAN_UNPOISON_MEMORY_REGION(block, m_blockSize); }
#else
    void Poison(void*) const {}
    void Unpoison(void*) const {}
#endif

    std::size_t m_blockSize;
    Link* m_free = nullptr;
    // Every chunk, kept for the program's run.
    std::vector<std::byte*> m_chunks;
};

// The pool of blocks of T's size, made on first use and never destroyed,
// so that objects freed during the program's exit still find it.
template <class T>
TBlockPool& BlockPoolOf()
{
    static TBlockPool* const pool = new TBlockPool(sizeof(T));
    return *pool;
}

// operator new and delete for a class whose objects come from its pool;
// objects of a larger derived class come from the general heap.
template <class T>
struct TPooled {
    static void* operator new(std::size_t size)
    {
        return size == sizeof(T) ? BlockPoolOf<T>().Take() : ::operator new(size);
    }
    static void operator delete(void* block, std::size_t size)
    {
        if (size == sizeof(T))
            BlockPoolOf<T>().Give(block);
        else
            ::operator delete(block);
    }
};

} // namespace model
