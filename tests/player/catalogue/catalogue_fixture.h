// A program folder with its four content folders and the list paths, the
// play-order flags off and the standard content in use.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "player/base/player_state.h"
#include "support/core_fixture.h"

// What one content entry should hold: its display name and its path relative
// to the content folder (the name itself when left empty).
struct ExpectedEntry {
    std::string name;
    std::string path = {};
};

class CatalogueTest : public CoreTest {
protected:
    void SetUp() override;

    // Creates an empty file at `relative` (to the program folder) and any
    // folders on the way. A name ending in '/' makes a folder, one ending in
    // '@' a symbolic link (without the '@') that points nowhere.
    void make(const std::string& relative) const;

    // Entries 0 to count-1 as (name, path relative to `contentFolder`); fails
    // the test on a path outside that folder or a used entry past the count.
    std::vector<ExpectedEntry> entries(const ContentEntry* list, int count,
                                       const std::string& contentFolder) const;
};

bool operator==(const ExpectedEntry& a, const ExpectedEntry& b);
void PrintTo(const ExpectedEntry& entry, std::ostream* out);
