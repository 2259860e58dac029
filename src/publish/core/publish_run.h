// One run of the publish tool: the source folder's files into the pool,
// then the manifest naming them.
#pragma once

#include <ostream>
#include <string>

struct PublishOptions {
    std::string sourceFolder;
    std::string contentFolder;
    std::string version;  // checked by isVersionText
    bool strict = false;  // a folder or list a show would find empty is an error, not a warning
};

// Publishes; 0 when the manifest names the source's files, else 1 with the
// manifest as it was. What was left out and what went wrong go to `err`,
// a line of what was done to `out`.
int publishContent(const PublishOptions& options, std::ostream& out, std::ostream& err);

// The time now in UTC as yyyy-mm-ddThh:mm:ssZ, the version when none is given.
std::string utcVersionNow();
