#include "report/core/published_content.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/content_manifest.h"
#include "common/durable_file.h"
#include "common/site_files.h"
#include "report/core/text_encoding.h"

namespace {

// A manifest names each file in about a hundred bytes; anything near this
// is no manifest, and is not read into memory.
constexpr std::streamoff kMaxManifestBytes = 64 << 20;

}  // namespace

PublishedContent readPublishedContent(const std::string& contentFolder) {
    PublishedContent published;
    published.given = true;
    const std::string path = contentFolder + "/" + kManifestFileName;
    const std::string shown = shownName(path);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        published.why = errnoText(shown);
        return published;
    }
    if (in.tellg() > kMaxManifestBytes) {
        published.why = shown + ": larger than 64 MB";
        return published;
    }
    in.seekg(0);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ManifestReading reading = readManifest(text);
    if (!reading.ok) {
        published.why = shown + ": " + utf8FromFileName(reading.reason);
        return published;
    }
    published.read = true;
    // Read as the status file's values are, so that equal bytes compare equal.
    published.version = utf8FromFileName(reading.version);
    published.setId = manifestSetId(text);
    return published;
}

bool contentBehind(const PublishedContent& published, const std::string& siteVersion, const std::string& siteSet) {
    if (!published.read) return false;
    return siteSet.empty() ? siteVersion != published.version : siteSet != published.setId;
}
