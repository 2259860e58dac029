// The source folder of the publish tool, laid out like a player's program
// folder. The player finds its folders and lists whatever their case, so
// the source may spell them in any case; the manifest spells them one way.
#pragma once

#include <string>
#include <vector>

struct SourceFile {
    std::string diskPath;     // as opened: the source folder, '/', the names on disk
    std::string contentPath;  // as in the manifest: Slides/..., Tovashel.ssl, ...
};

struct SourceScan {
    std::vector<SourceFile> files;  // sorted by contentPath
    std::vector<std::string> leftOut;  // "left out: <name> (<why>)", in the order met
};

// Reads `folder`: the files under its Slides, AltSlides, Videos and AltVideos
// folders, their subfolders included, and its four lists. Links are not
// followed and, like everything else in the folder, left out and named.
// False with `error` when a folder cannot be read or two names on disk
// come to one content path ("slides" beside "Slides").
bool scanSource(const std::string& folder, SourceScan& scan, std::string& error);
