/*
 * Writes and reads the manifest that lists a content set's files, and holds the rules for paths
 * and versions that other code shares. The text is a fixed first line, a version, one line per
 * file sorted by path, and an end line with the count of files and a SHA-256 of everything before
 * it. Reading goes through it once and stops at the first fault, so a manifest is accepted whole
 * or not at all. The writer checks none of the reader's rules: paths, hashes and sizes must
 * already keep them.
 */
#include "common/content_manifest.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "common/sha256.h"

namespace {

constexpr std::string_view firstLine = "Tovashel-Content 1";
constexpr std::string_view contentFolders[] = {"Slides", "AltSlides", "Videos", "AltVideos"};
constexpr std::string_view contentLists[] = {"Tovashel.ssl", "Tovashel.asl", "Tovashel.svl", "Tovashel.avl"};
// Far below PATH_MAX and NAME_MAX, so a player's own folder still fits in front.
constexpr size_t longestPath = 1024;
constexpr size_t longestName = 255;
constexpr size_t longestVersion = 100;
// A petabyte: far beyond any signage disk, and far enough below 2^64 that no
// sum of sizes a player or the publish tool makes can overflow.
constexpr uint64_t largestSize = uint64_t{1} << 50;

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool isHash(std::string_view text) {
    // Lowercase only, so that one hash has one spelling; readManifest compares hashes as text.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A whole number as manifestText writes it: digits only, no leading zero
// but for 0 itself, within 64 bits.
bool readCount(std::string_view text, uint64_t& value) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits beyond 64 bits end in an error here instead of a wrapped value.
    return error == std::errc() && end == text.data() + text.size();
}

bool readFileLine(std::string_view line, ManifestFile& file) {
    const size_t first = line.find(' ');
    if (first == std::string_view::npos || !readCount(line.substr(0, first), file.size)) return false;
    const std::string_view rest = line.substr(first + 1);
    // The 66 are 64 of the hash, a blank and at least one byte of path. The path starts at a fixed
    // place and runs to the line's end, so it may hold blanks.
    if (rest.size() < 66 || rest[64] != ' ' || !isHash(rest.substr(0, 64))) return false;
    file.sha256 = rest.substr(0, 64);
    file.path = rest.substr(65);
    return true;
}

ManifestReading refused(ManifestReading reading, std::string reason) {
    reading.ok = false;
    // The files read so far are dropped, but reading.version stays: a refusal after the version
    // line can still name the version.
    reading.manifest = {};
    reading.reason = std::move(reason);
    return reading;
}

}  // namespace

// Returns the names in the list's order, duplicates kept. "a.jpg " with a CR, then "%old", then
// "b.jpg" without an LF gives a.jpg and b.jpg.
std::vector<std::string> playListLines(std::string_view text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        // Tested before the trimming, so a line that begins with a blank is skipped, not trimmed
        // to a name.
        if (line.empty() || line[0] == '%' || line[0] == '#' || line[0] == ' ' || line[0] == '\r') continue;
        while (line.size() > 1 && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        names.push_back(std::move(line));
    }
    return names;
}

std::string manifestSetId(std::string_view text) {
    Sha256 hash;
    hash.add(text.data(), text.size());
    // The id covers the whole text, end line included, so a change of the version alone gives
    // another id. Sixteen hex digits keep 64 bits of the hash.
    return hash.hex().substr(0, 16);
}

std::string shownPath(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so that a shown \x09 can only come from a tab.
        // Bytes of UTF-8 letters pass unchanged.
        if (isControl(byte) || c == '\\') {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

// Checks the text alone and does not look at the disk. `why` is written only on a refusal.
bool isContentPath(std::string_view path, std::string& why) {
    if (path.empty()) return why = "empty", false;
    if (path.size() > longestPath) return why = "longer than 1024 bytes", false;
    if (path.front() == '/') return why = "absolute", false;
    for (const char c : path) {
        if (isControl(static_cast<unsigned char>(c))) return why = "a control character", false;
        if (c == '\\') return why = "a backslash", false;
    }
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        // Without a further slash the length is npos and the name runs to the end. A slash at the
        // end leaves an empty name, which is refused.
        const std::string_view name = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (name.empty()) return why = "an empty name", false;
        if (name == ".") return why = "a \".\" component", false;
        if (name == "..") return why = "a \"..\" component", false;
        if (name.size() > longestName) return why = "a name longer than 255 bytes", false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    const size_t slash = path.find('/');
    const auto among = [](std::string_view name, const auto& names) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    // A bare name must be one of the lists, a path with a slash must begin with one of the
    // folders: "Slides/a/b.jpg" passes, "Slides" and "Tovashel.ssl/a" do not.
    if (slash == std::string_view::npos ? among(path, contentLists) : among(path.substr(0, slash), contentFolders)) {
        return true;
    }
    why = "neither in Slides, AltSlides, Videos or AltVideos nor one of the four lists";
    return false;
}

bool isVersionText(std::string_view version, std::string& why) {
    if (version.empty()) return why = "empty", false;
    if (version.size() > longestVersion) return why = "longer than 100 bytes", false;
    // An LF in a version would split its manifest line in two.
    if (std::any_of(version.begin(), version.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); })) {
        return why = "a control character", false;
    }
    if (version.front() == ' ' || version.back() == ' ') return why = "a space at an end", false;
    return true;
}

std::string manifestText(const ContentManifest& manifest) {
    std::vector<const ManifestFile*> files;
    for (const ManifestFile& file : manifest.files) files.push_back(&file);
    // Pointers are sorted, so the caller's manifest keeps its order and no file entry is copied.
    // The order is that of the bytes, the same one readManifest demands.
    std::sort(files.begin(), files.end(), [](const ManifestFile* a, const ManifestFile* b) { return a->path < b->path; });
    std::string text = std::string(firstLine) + "\nversion " + manifest.version + "\n";
    for (const ManifestFile* file : files) {
        text += std::to_string(file->size) + " " + file->sha256 + " " + file->path + "\n";
    }
    // The hash is worked out before the line is appended, so it covers the text up to the end line
    // and not the line itself.
    text += "end " + std::to_string(files.size()) + " " + sha256Hex(text) + "\n";
    return text;
}

ManifestReading readManifest(std::string_view text) {
    ManifestReading reading;
    size_t lineStart = 0;
    int lineNumber = 0;
    // The next line ending in LF; false when none is left.
    const auto nextLine = [&](std::string_view& line) {
        const size_t end = text.find('\n', lineStart);
        if (end == std::string_view::npos) return false;
        line = text.substr(lineStart, end - lineStart);
        lineStart = end + 1;
        ++lineNumber;
        return true;
    };

    std::string_view line;
    if (!nextLine(line)) return refused(reading, "not whole");
    if (line != firstLine) return refused(reading, "unknown first line");
    if (!nextLine(line)) return refused(reading, "not whole");
    std::string why;
    // The prefix is tested first: only a line of at least eight bytes reaches substr(8), which
    // would throw on a shorter one.
    if (line.substr(0, 8) != "version " || !isVersionText(line.substr(8), why)) {
        return refused(reading, "bad version line");
    }
    reading.version = line.substr(8);
    reading.manifest.version = reading.version;

    // std::less<> lets the folder check below look up a string_view without making a string of it.
    std::set<std::string, std::less<>> paths;
    std::map<std::string, uint64_t, std::less<>> sizeOfHash;
    uint64_t total = 0;
    for (;;) {
        // Must be taken before nextLine moves on: when the line turns out to be the end line, this
        // is where the hashed text stops.
        const size_t bodyEnd = lineStart;
        if (!nextLine(line)) return refused(reading, "not whole");
        // A file line begins with a digit, so it cannot be taken for the end line.
        if (line.substr(0, 4) == "end " || line == "end") {
            Sha256 body;
            body.add(text.data(), bodyEnd);
            const std::string expected =
                "end " + std::to_string(reading.manifest.files.size()) + " " + body.hex();
            // Comparing the whole line checks count and hash at once and leaves no room for
            // another spelling, such as a count with a leading zero.
            if (line != expected) return refused(reading, "end line does not match");
            // The hash does not cover what follows the end line, so anything there is refused.
            if (lineStart != text.size()) return refused(reading, "bytes after the end line");
            break;
        }
        ManifestFile file;
        if (!readFileLine(line, file)) return refused(reading, "bad file line " + std::to_string(lineNumber));
        if (!isContentPath(file.path, why)) return refused(reading, "bad path: " + shownPath(file.path));
        if (file.size > largestSize) return refused(reading, "size too large: " + shownPath(file.path));
        // Sizes of at most 2^50 each: the sum cannot wrap before this.
        total += file.size;
        // Tested after each file, so the sum is at most 2^50 before an addition and 2^51 after it.
        if (total > largestSize) return refused(reading, "total size too large");
        // Files are fetched and kept by hash: one hash is one file, one size.
        if (const auto [known, added] = sizeOfHash.emplace(file.sha256, file.size); !added && known->second != file.size) {
            return refused(reading, "hash with two sizes: " + shownPath(file.path));
        }
        if (paths.count(file.path) != 0) return refused(reading, "path twice: " + shownPath(file.path));
        // A player cannot make a file and a folder of the same name; the file
        // sorts before everything under the folder.
        for (size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1)) {
            const std::string_view folder = std::string_view(file.path).substr(0, slash);
            // The set is needed because the file need not be the line just before: "Slides/a",
            // "Slides/a.jpg", "Slides/a/b" are in order, since a dot sorts before a slash, and the
            // third is refused for the first.
            if (paths.count(folder) != 0) return refused(reading, "path is also a folder: " + shownPath(folder));
        }
        // Comparing with the last file is enough, as those before it are already in order.
        if (!reading.manifest.files.empty() && file.path < reading.manifest.files.back().path) {
            return refused(reading, "not sorted: " + shownPath(file.path));
        }
        paths.insert(file.path);
        reading.manifest.files.push_back(std::move(file));
    }
    // Reached only through a matching end line with nothing after it.
    reading.ok = true;
    return reading;
}
