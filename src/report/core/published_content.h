// The content the head office published (tovashel-publish), against which
// each site's status tells how far it has come.
#pragma once

#include <string>

struct PublishedContent {
    bool given = false;  // --content named a folder
    bool read = false;   // its manifest read whole
    std::string version;
    std::string why;    // why it was not read
    std::string setId;  // of the manifest's text, as the players name their sets
};

// Reads CONTENT_FOLDER/Tovashel-Content.txt as the players read it. A
// manifest they would refuse gives no version, so no site is marked behind
// one that no site can take.
PublishedContent readPublishedContent(const std::string& contentFolder);

// Whether a site whose status names `siteVersion` and `siteSet` (empty when
// its player does not say) shows other content than the published version:
// by the set id where the site gives one, so that a version text used twice
// cannot hide a site still on the first; else by the version.
bool contentBehind(const PublishedContent& published, const std::string& siteVersion, const std::string& siteSet);
