// tovashel-publish: publishes the head office's content to the folder the
// FTP server serves, from where the players fetch it:
//   tovashel-publish SOURCE_FOLDER CONTENT_FOLDER [--version TEXT] [--strict]
//   tovashel-publish --check CONTENT_FOLDER
#include <iostream>
#include <string>
#include <vector>

#include "common/content_manifest.h"
#include "publish/core/content_check.h"
#include "publish/core/publish_run.h"

namespace {

// Returns 2 for a wrong call, which a caller can tell from the 1 that checkContent gives for
// faults.
int usage() {
    std::cerr << "usage: tovashel-publish SOURCE_FOLDER CONTENT_FOLDER [--version TEXT] [--strict]\n"
                 "       tovashel-publish --check CONTENT_FOLDER\n";
    return 2;
}

}  // namespace

// Reads options and folders in one pass and in any order, then runs either the check or the
// publish and returns its result as the exit code.
int main(int argc, char** argv) {
    std::vector<std::string> folders;
    std::string version;
    bool versionGiven = false, strict = false, check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            if (i + 1 >= argc) return usage();
            // The next argument is taken whatever it looks like: after --version, a following
            // --strict becomes the version text.
            version = argv[++i];
            versionGiven = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            // A folder whose name starts with a dash must therefore be given as ./-name.
            return usage();
        } else {
            folders.push_back(arg);
        }
    }
    if (check) {
        if (folders.size() != 1 || versionGiven || strict) return usage();
        return checkContent(folders[0], std::cout, std::cerr);
    }
    if (folders.size() != 2) return usage();
    if (!versionGiven) version = utcVersionNow();
    std::string why;
    // The generated version passes the same test as a given one, and a refused one ends the run
    // before publishContent is called.
    if (!isVersionText(version, why)) {
        std::cerr << "tovashel-publish: version: " << why << "\n";
        return 2;
    }
    return publishContent({folders[0], folders[1], version, strict}, std::cout, std::cerr);
}
