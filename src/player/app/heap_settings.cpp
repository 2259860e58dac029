#include "player/app/heap_settings.h"

#include <malloc.h>

void keepLargeBlocksOutOfTheHeap() {
    // A fixed threshold also keeps the trim threshold from following it up,
    // so the top of the main arena is handed back as before. Refused only by
    // a replaced allocator (the sanitizers'), which lays out its own heap.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}
