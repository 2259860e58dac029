// Whether a new set would leave a show the site runs without items: the
// catalogue's own rules (the slide pictures of a folder, its video files and
// DVD titles, or the play-order list the site's settings turn on) applied to
// the set's paths before a byte of its media is fetched. A set the show
// would find empty is refused: taken, it would pause the show, and at the
// next start the player would stop at its box, unable ever to take a
// corrected version.
#pragma once

#include <functional>
#include <string>

#include "common/content_manifest.h"

// The lists of the set that the site's settings read, by their paths in the
// set ("Tovashel.ssl", ...).
std::vector<std::string> listsTheShowReads();

// "" when every show the site runs finds an item in the set, else the
// reason: "no slides for SLIDE_SHOW" or "no videos for VIDEO_SHOW".
// `listText` gives the bytes of one of the set's lists by its path.
std::string showWithoutItems(const ContentManifest& manifest,
                             const std::function<std::string(const std::string& listPath)>& listText);
