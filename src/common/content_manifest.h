// The content manifest, Tovashel-Content.txt: which files make up one
// version of the content, each by size, SHA-256 and path under the program
// folder. The head office writes it last, after every file it names is in
// the pool; a player takes a version only from a manifest that reads whole
// and right to its end line, so a half-uploaded or hand-edited manifest is
// refused instead of emptying the screens.
//
//   Tovashel-Content 1
//   version 2026-05-04T09:30:00Z
//   1234 <sha256 of the file> Slides/a.jpg
//   ...
//   end <count of file lines> <sha256 of every byte above this line>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ManifestFile {
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    std::string path;    // under the program folder, with '/' between names
};

struct ContentManifest {
    std::string version;
    std::vector<ManifestFile> files;
};

// The manifest's text; the files are written sorted by path in byte order
// whatever their order in `manifest`. The caller gives a version and paths
// that isVersionText and isContentPath accept.
std::string manifestText(const ContentManifest& manifest);

struct ManifestReading {
    bool ok = false;
    ContentManifest manifest;  // filled only when ok
    std::string version;       // as far as it could be read; may be empty
    std::string reason;        // why it was refused, a few words for a log line
};

// Reads a manifest's text. The first fault found, from the top, is the
// reason: "not whole", "unknown first line", "bad version line",
// "bad file line <n>", "bad path: <path>", "size too large: <path>" (above
// 2^50 bytes), "total size too large", "hash with two sizes: <path>",
// "path twice: <path>", "path is also a folder: <path>", "not sorted: <path>",
// "end line does not match", "bytes after the end line". A path in a reason
// has its control characters and backslashes written as \xNN.
ManifestReading readManifest(std::string_view text);

// Whether `path` may name a file of the content: one of Slides/, AltSlides/,
// Videos/, AltVideos/ (as spelt here) followed by a relative name, or
// exactly one of the lists Tovashel.ssl, Tovashel.asl, Tovashel.svl,
// Tovashel.avl. A player writes these paths under its program folder, so
// nothing may lead out of it or name a file that is no content. `why` says
// what is wrong, e.g. "a \"..\" component".
bool isContentPath(std::string_view path, std::string& why);

// Whether `version` may stand on the version line: 1 to 100 bytes, no
// control characters, no space at either end.
bool isVersionText(std::string_view version, std::string& why);

// The id of the set a manifest's text describes: the first 16 hex digits
// of its SHA-256. A player names its sets by it and reports it in its
// status, the report compares it with the published one.
std::string manifestSetId(std::string_view text);

// The file lines of a play-order list as a player reads them: lines that
// start with '%', '#', a blank or their end are skipped, and the blanks and
// line ends after the name dropped. The player's own reader and the publish
// tool's warning see the same names.
std::vector<std::string> playListLines(std::string_view text);

// `path` as a reason shows it: control characters and backslashes as \xNN.
std::string shownPath(std::string_view path);
