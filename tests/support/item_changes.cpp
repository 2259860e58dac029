/*
 * Turns a series of pixel samples into the changes between show items, matching each colour with
 * itemOf and timing the black before a new item.
 */
#include "item_changes.h"

#include <cstdlib>
#include <sstream>

const Item* itemOf(const PixelSample& s) {
    for (const Item& item : kItems) {
        // A sample of 200,40,30 counts as red; no colour can match two items, as they differ by
        // 255 in some channel.
        if (std::abs(s.r - item.r) <= 80 && std::abs(s.g - item.g) <= 80 && std::abs(s.b - item.b) <= 80) return &item;
    }
    return nullptr;
}

bool isBlack(const PixelSample& s) { return s.r < 64 && s.g < 64 && s.b < 64; }

std::vector<Change> itemChanges(const std::vector<PixelSample>& samples) {
    std::vector<Change> found;
    const Item* current = nullptr;
    double blackSince = -1;
    for (const PixelSample& s : samples) {
        if (const Item* item = itemOf(s)) {
            if (current && item != current) {
                // Red, then black from 1.2 s, then yellow at 1.3 s gives 100 ms.
                found.push_back({current->name, item->name, s.seconds,
                                 blackSince < 0 ? -1 : (s.seconds - blackSince) * 1000});
            }
            current = item;
            blackSince = -1;
        } else if (current && blackSince < 0 && isBlack(s)) {
            // Only the first black sample sets the start; blended colours leave it alone.
            blackSince = s.seconds;
        }
    }
    return found;
}

std::string describe(const std::vector<PixelSample>& samples) {
    std::ostringstream text;
    text << "colour changes at the pixel:";
    for (const PixelSample& s : samples) text << "\n  " << s.seconds << " s  " << s.r << "," << s.g << "," << s.b;
    return text.str();
}
