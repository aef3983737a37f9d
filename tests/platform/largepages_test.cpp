// Large blocks in large pages: a container that grows from the heap into
// mapped blocks keeps its contents, every mapped byte is given back, and
// blocks given back serve later ones. An array resized in place holds one
// block at a time.
#include "platform/largepages.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(LargePagesTest, ResizableArrayHoldsOneBlockAtATimeAndCopiesDeep)
{
    const std::int64_t before = platform::MappedBytes();
    {
        platform::TResizableArray<std::uint64_t> values;
        values.Resize(1000);
        EXPECT_EQ(platform::MappedBytes(), before); // a heap block
        std::int64_t held = 0;
        // From the heap into a mapped block, larger twice, then smaller.
        for (const std::size_t count : {500'000u, 900'000u, 1'600'000u, 600'000u}) {
            platform::ResetMappedBytesPeak();
            values.Resize(count);
            ASSERT_EQ(values.size(), count);
            for (std::size_t i = 0; i < count; ++i)
                values[i] = i ^ count;
            const auto length = std::int64_t(platform::MappedLength(count * 8));
            EXPECT_EQ(platform::MappedBytes() - before, length) << count;
            EXPECT_EQ(platform::MappedBytesPeak() - before, std::max(held, length)) << count;
            held = length;
        }
        platform::TResizableArray<std::uint64_t> copy = values;
        values[7] = 1;
        EXPECT_EQ(copy[7], 7u ^ 600'000u);
        EXPECT_EQ(platform::MappedBytes() - before, 2 * held);
        platform::TResizableArray<std::uint64_t> moved = std::move(copy);
        EXPECT_EQ(moved[8], 8u ^ 600'000u);
    }
    EXPECT_EQ(platform::MappedBytes(), before);
}

} // namespace
