#include "catalogue_fixture.h"

#include <fstream>
#include <ostream>

namespace fs = std::filesystem;

void CatalogueTest::SetUp() {
    CoreTest::SetUp();
    useProgramFolder();
    copyText(ps.stdVideoListPath, (folder + "/Tovashel.svl").c_str());
    copyText(ps.altVideoListPath, (folder + "/Tovashel.avl").c_str());
    copyText(ps.stdSlideListPath, (folder + "/Tovashel.ssl").c_str());
    copyText(ps.altSlideListPath, (folder + "/Tovashel.asl").c_str());
    for (const char* sub : {"Slides", "Videos", "AltSlides", "AltVideos"})
        fs::create_directories(folder + "/" + sub);
    ps.USE_STANDARD_SLIDE_PLAYLIST = 0;
    ps.USE_ALTERNATE_SLIDE_PLAYLIST = 0;
    ps.USE_STANDARD_VIDEO_PLAYLIST = 0;
    ps.USE_ALTERNATE_VIDEO_PLAYLIST = 0;
}

void CatalogueTest::make(const std::string& relative) const {
    const std::string path = folder + "/" + relative;
    if (relative.back() == '/') {
        fs::create_directories(path);
        return;
    }
    fs::create_directories(fs::path(path).parent_path());
    if (relative.back() == '@') {
        fs::create_symlink(folder + "/does/not/exist", path.substr(0, path.size() - 1));
        return;
    }
    std::ofstream(path, std::ios::binary);
}

std::vector<ExpectedEntry> CatalogueTest::entries(const ContentEntry* list, int count,
                                                  const std::string& contentFolder) const {
    std::vector<ExpectedEntry> result;
    for (int i = 0; i < count; ++i) {
        std::string path = list[i].path;
        EXPECT_EQ(path.rfind(contentFolder, 0), 0u) << path;
        EXPECT_EQ(list[i].played, 0) << path;
        std::string relative = path.substr(std::min(path.size(), contentFolder.size()));
        result.push_back({list[i].name, relative == list[i].name ? "" : relative});
    }
    for (int i = count; i < kContentCapacity; ++i) {
        EXPECT_TRUE(list[i].path[0] == '\0' && list[i].name[0] == '\0' && list[i].played == 0)
            << "entry " << i << " past the count holds " << list[i].path;
    }
    return result;
}

bool operator==(const ExpectedEntry& a, const ExpectedEntry& b) {
    return a.name == b.name && a.path == b.path;
}

void PrintTo(const ExpectedEntry& entry, std::ostream* out) {
    *out << '{' << entry.name;
    if (!entry.path.empty()) *out << " at " << entry.path;
    *out << '}';
}
