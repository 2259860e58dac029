// The content sets of the program folder. Content fetched from the head
// office never lands in the folders the show reads: it is gathered in
// Content/, and the show's eight names (the four content folders and the four
// play-order lists) become links through one link, Content/current, so that
// changing that one link changes all eight at once, and a power cut at any
// moment leaves the show reading one whole set:
//
//   Slides        -> Content/current/Slides     (and AltSlides, Videos,
//   Tovashel.ssl  -> Content/current/Tovashel.ssl  AltVideos, the four lists)
//   Content/current   -> sets/<id>              the set the show reads
//   Content/previous  -> sets/<id>              the one before it, kept
//   Content/sets/<id>/                          a whole, verified set
//   Content/sets/<id>.manifest                  the manifest it was made from
//   Content/sets/<id>.stamps                    size and time of each file when verified
//   Content/sets/before-sync/                   what the folders held before
//   Content/incoming/<sha256>(.part)            files fetched (or being fetched)
//   Content/refused                             set ids refused for good
//
// A set's files are hard links to the fetched files and to those of earlier
// sets with the same bytes, so a file is on the disk once however many sets
// hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/content_manifest.h"

// The four content folders and the four play-order lists, as the show names
// them under the program folder.
extern const char* const kShowNames[8];

class ContentStore {
public:
    explicit ContentStore(std::string programFolder);

    const std::string& contentFolder() const { return content_; }
    std::string incomingFolder() const { return content_ + "/incoming"; }

    // Start-up, before the show reads its folders: finishes a change of sets
    // that a power cut interrupted, so that every one of the eight names leads
    // through Content/current again. Nothing to do when no set was ever taken.
    // False with `error` when the folder could not be put right.
    bool recover(std::string& error);
    // A free name beside `path` for what stood where a link of the show must be.
    std::string asideName(const std::string& path) const;

    // The set an id names, from the manifest's text.
    static std::string setId(const std::string& manifestText);

    // The manifest of the set the show reads, "" before the first change.
    std::string currentManifestText() const;
    std::string currentSetId() const;
    std::string previousSetId() const;
    // When the show changed to the current set, in seconds since the epoch;
    // 0 before the first change.
    int64_t switchedAt() const;
    bool setExists(const std::string& id) const;

    // A file here that holds the bytes of `sha256` (`size` bytes): a fetched
    // one, or one of the current or previous set, or of the folders as they
    // were before the first change (hashed once, when its size matches).
    // "" when there is none.
    std::string localCopy(const std::string& sha256, uint64_t size);

    // Makes sets/<id> from `manifest`, every file linked from its local copy;
    // the set appears whole or not at all. False with `error` when a file has
    // no local copy or a step failed.
    bool buildSet(const std::string& manifestText, const ContentManifest& manifest, std::string& error);

    // Changes the show to the set: the one atomic step of replacing the link
    // Content/current. The first change moves the eight names into
    // sets/before-sync and puts links in their place. False with `error`
    // when it could not be done; the show then reads what it read before.
    bool switchTo(const std::string& id, std::string& error);

    // Deletes the sets other than the current, the previous and `keepId`
    // (the one being made), and the fetched or half-fetched files that
    // `wanted` (the manifest being fetched) does not name. Slow for a large
    // set, so never on the show's own thread.
    void removeUnused(const std::string& keepId, const ContentManifest& wanted);

    // Sets refused for good (a fault of the manifest, a file that did not
    // match its hash twice, a set larger than the disk), by the set id of
    // their manifest, kept across restarts: a corrected manifest under the
    // same version text is read on its merits.
    bool isRefused(const std::string& setId) const;
    void markRefused(const std::string& setId);

    // Bytes that deleting the previous set would give back: its files that
    // no other name holds.
    uint64_t previousSetBytes() const;
    // Deletes the previous set (to make room for a new one).
    void dropPreviousSet();
    // Links the files of `manifest` that only the previous set holds into
    // incoming/, so that they outlast dropPreviousSet.
    void keepFromPreviousSet(const ContentManifest& manifest);

private:
    std::string program_;
    std::string content_;
    // Files of the folders before the first change, by path: their size,
    // time and hash, so that each is hashed at most once a run.
    struct KnownFile {
        uint64_t size = 0;
        int64_t mtime = 0;
        std::string sha256;
    };
    std::map<std::string, KnownFile> known_;
    // Those files by size, gathered once: a set of many files asks for each.
    std::multimap<uint64_t, std::string> bySize_;
    bool indexed_ = false;

    std::string linkTarget(const std::string& path) const;
    bool replaceLink(const std::string& path, const std::string& target, std::string& error) const;
    std::string copyInSet(const std::string& setId, const std::string& sha256) const;
    std::string copyBeforeSync(const std::string& sha256, uint64_t size);
};

// Called at the moments after which a power cut must still leave one whole
// set ("piece written", "file kept", "set made", "name moved", "current
// replaced"); tests stop the process there. Null in the program.
extern void (*contentStepHook)(const char* moment);
inline void noteContentStep(const char* moment) {
    if (contentStepHook != nullptr) contentStepHook(moment);
}

// Free space a fetch must leave on the program folder's file system: 5 % of
// it or 256 MiB, whichever is larger, so that the logs keep their room.
uint64_t reservedBytes(uint64_t fileSystemBytes);
// The file system's size and its free bytes for an ordinary user; false
// when they cannot be read.
bool diskSpace(const std::string& folder, uint64_t& total, uint64_t& free);
