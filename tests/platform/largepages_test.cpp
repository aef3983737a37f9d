// Large blocks in large pages: a container that grows from the heap into
// mapped blocks keeps its contents, every mapped byte is given back, and
// blocks given back serve later ones.
#include "platform/largepages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(LargePagesTest, ContainerGrowsIntoMappedBlocksAndGivesThemBack)
{
    const std::int64_t before = platform::MappedBytes();
    platform::ResetMappedBytesPeak();
    {
        std::vector<std::uint64_t, platform::TLargePageAllocator<std::uint64_t>> values;
        for (std::uint64_t i = 0; i < 1'000'000; ++i) {
            values.push_back(i * 2654435761u);
            if (i == 1000) {
                EXPECT_EQ(platform::MappedBytes(), before); // still a heap block
            }
        }
        EXPECT_GE(platform::MappedBytes() - before, std::int64_t(8'000'000));
        for (std::uint64_t i = 0; i < values.size(); i += 9973)
            ASSERT_EQ(values[i], i * 2654435761u) << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % platform::kLargePage, 0u);
    }
    EXPECT_EQ(platform::MappedBytes(), before);
    // Doubling held the old block and the new one at once.
    EXPECT_GE(platform::MappedBytesPeak() - before, std::int64_t(8'000'000 + 4'000'000));

    // Blocks given back serve the next ones, a larger one cut to size.
    for (const std::size_t count : {400'000u, 700'000u, 300'000u}) {
        std::vector<std::uint64_t, platform::TLargePageAllocator<std::uint64_t>> values(count);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = i ^ count;
        for (std::size_t i = 0; i < count; i += 4999)
            ASSERT_EQ(values[i], i ^ count) << count << " " << i;
        EXPECT_EQ(platform::MappedBytes() - before, std::int64_t(platform::MappedLength(count * 8)));
    }
    EXPECT_EQ(platform::MappedBytes(), before);
}

} // namespace
