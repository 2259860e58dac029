/*
 * Turns a source folder into a published content version and reports the result as an exit code.
 * The scan yields the files, the pool takes each one and fills in its size and hash, and those
 * entries build up the manifest. The checks then run on the finished manifest, and replacing the
 * published one comes last, so a failure in any earlier step returns 1 with the old version still
 * named.
 */
#include "publish/core/publish_run.h"

#include <ctime>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "common/content_manifest.h"
#include "publish/core/content_check.h"
#include "publish/core/content_pool.h"
#include "publish/core/source_scan.h"

namespace {

int fail(std::ostream& err, const std::string& message) {
    err << "tovashel-publish: " << message << "\n";
    return 1;
}

}  // namespace

// gmtime_r fills a local struct, so no shared static buffer is involved; the text is 20 characters
// for a four-digit year and fits the array.
std::string utcVersionNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

int publishContent(const PublishOptions& options, std::ostream& out, std::ostream& err) {
    SourceScan scan;
    std::string error;
    if (!scanSource(options.sourceFolder, scan, error)) return fail(err, error);
    for (const std::string& line : scan.leftOut) err << "tovashel-publish: " << line << "\n";
    // A wrong folder given by mistake would empty every screen of the fleet.
    if (scan.files.empty()) return fail(err, "nothing to publish in " + options.sourceFolder);

    ContentPool pool;
    if (!pool.open(options.contentFolder, error)) return fail(err, error);
    ContentManifest manifest{options.version, {}};
    // The scan sorted these by contentPath, so the manifest lists them in that order. A failure
    // midway leaves the files already put in the pool, but no manifest names them yet.
    for (const SourceFile& source : scan.files) {
        ManifestFile file;
        file.path = source.contentPath;
        if (!pool.put(source.diskPath, file, error)) return fail(err, error);
        manifest.files.push_back(std::move(file));
    }
    for (const std::string& path : pool.repaired()) {
        err << "tovashel-publish: " << path << " did not hold the bytes its name says; written again\n";
    }
    // What a player's show would find empty: the player refuses such a
    // version rather than darken its screen, so the head office hears it now.
    std::vector<std::pair<std::string, std::string>> lists;
    for (const SourceFile& source : scan.files) {
        // Only the lists sit at the top level: "Tovashel.ssl" is read here, "Slides/a.png" is
        // skipped.
        if (source.contentPath.find('/') != std::string::npos) continue;
        std::ifstream in(source.diskPath, std::ios::binary);
        lists.emplace_back(source.contentPath,
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    const std::vector<std::string> empty = emptyShowParts(manifest, lists);
    for (const std::string& line : empty) {
        err << "tovashel-publish: " << (options.strict ? "" : "warning: ") << line << "\n";
    }
    // Tested after the loop, so the operator sees every empty part and not just the first.
    if (options.strict && !empty.empty()) return fail(err, "nothing published (--strict)");
    const std::string text = manifestText(manifest);
    // The players' own check, so that nothing they would refuse is published.
    if (const ManifestReading reading = readManifest(text); !reading.ok) {
        return fail(err, "the manifest would be refused: " + reading.reason);
    }
    if (!pool.publish(text, error)) return fail(err, error);
    out << "published version " << options.version << ": " << manifest.files.size() << " files, "
        << pool.filesWritten() << " new in the pool (" << pool.bytesWritten() << " bytes)\n";
    return 0;
}
