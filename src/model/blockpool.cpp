#include "model/blockpool.h"

#include <algorithm>

namespace model {

namespace {

// About 64 KB per chunk: few chunks for a large tree, little kept for a
// small one.
constexpr std::size_t kChunkBytes = 64 * 1024;

} // namespace

TBlockPool::TBlockPool(std::size_t blockSize)
    : m_blockSize((std::max(blockSize, sizeof(Link)) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)
                  * alignof(std::max_align_t))
{
}

void TBlockPool::Grow()
{
    const std::size_t count = std::max<std::size_t>(1, kChunkBytes / m_blockSize);
    m_chunks.reserve(m_chunks.size() + 1);
    auto* chunk = static_cast<std::byte*>(::operator new(count * m_blockSize));
    m_chunks.push_back(chunk);
    for (std::size_t i = count; i-- > 0;) {
        auto* link = reinterpret_cast<Link*>(chunk + i * m_blockSize);
        link->next = m_free;
        m_free = link;
    }
    for (std::size_t i = 0; i < count; ++i)
        Poison(chunk + i * m_blockSize);
}

} // namespace model
