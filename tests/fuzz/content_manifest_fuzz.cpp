// The manifest reader on any text a server can hand a player. A manifest it
// takes names only safe paths, each once and in order, and reads back to the
// very bytes it came from; a refusal gives a reason fit for a log line.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/content_manifest.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ManifestReading reading = readManifest(text);
    std::string why;
    require(reading.version.empty() || isVersionText(reading.version, why), "a version that is no version: " + why);
    if (!reading.ok) {
        require(!reading.reason.empty(), "a refusal without a reason");
        for (const char c : reading.reason) {
            require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control character in the reason");
        }
        return 0;
    }
    require(reading.reason.empty() && reading.version == reading.manifest.version, "a taken manifest with a reason");
    const std::string* previous = nullptr;
    for (const ManifestFile& file : reading.manifest.files) {
        require(isContentPath(file.path, why), "a path that is no content path: " + file.path);
        require(previous == nullptr || *previous < file.path, "paths out of order or twice: " + file.path);
        previous = &file.path;
    }
    require(manifestText(reading.manifest) == text, "a taken manifest that does not write back to its text");
    return 0;
}
