// Pictures and frames must not settle in glibc's arenas, where their freed
// pages stay resident; small blocks stay in the arenas, where they are cheap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "player/app/heap_settings.h"

namespace {

// Kept where the compiler cannot see it unused, so the blocks are real.
void* volatile keep = nullptr;

std::size_t mappedBytes() { return mallinfo2().hblkhd; }

struct BlockCase {
    const char* what;
    std::size_t bytes;
    bool ownMapping;
};

}  // namespace

TEST(HeapSettingsTest, LargeBlocksAreMappedEvenAfterALargerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator lays out its own heap";
#endif
    keepLargeBlocksOutOfTheHeap();
    const BlockCase cases[] = {
        {"a 1280x720 picture, 32 bits a pixel", 1280 * 720 * 4, true},
        {"a 1920x1080 I420 frame", 1920 * 1080 * 3 / 2, true},
        {"a 640x360 I420 frame", 640 * 360 * 3 / 2, false},
        {"a 64 KB sound buffer", 64 * 1024, false},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        // glibc left alone raises its threshold to this block's size once it
        // is freed, and every smaller block after it comes from an arena.
        void* big = std::malloc(16 * 1024 * 1024);
        ASSERT_NE(big, nullptr);
        std::memset(big, 1, 16 * 1024 * 1024);
        keep = big;
        std::free(big);

        const std::size_t before = mappedBytes();
        void* block = std::malloc(c.bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, c.bytes);
        keep = block;
        const std::size_t after = mappedBytes();
        std::free(block);
        if (c.ownMapping)
            EXPECT_GE(after, before + c.bytes);
        else
            EXPECT_EQ(after, before);
    }
}
