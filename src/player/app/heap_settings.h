// How the player's heap is laid out for weeks of pictures and video frames.
#pragma once

#include <cstddef>

// Blocks at least this large are mapped on their own and unmapped when freed.
inline constexpr std::size_t kOwnMappingBytes = 512 * 1024;

// Early in main, before the first picture. glibc otherwise raises its mapping
// threshold to the size of each mapped block freed, up to 32 MB: after the
// first slide, pictures and frames come from the arenas, lie between small
// long-lived blocks and keep their pages when freed. The resident size then
// wandered by up to 5 MB a week with the order things happened in.
void keepLargeBlocksOutOfTheHeap();
