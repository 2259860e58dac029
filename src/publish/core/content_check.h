// What the head office can ask of what it published: the manifest read as
// the players read it, every file it names in the pool with its size and
// hash, and every pool file holding the bytes its name says. And before a
// publish, which of the folders a player's show reads would find nothing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/content_manifest.h"

// Checks CONTENT_FOLDER: one line to `err` for each fault, one line of what
// was checked to `out`. 0 when the manifest and the pool are whole, else 1.
int checkContent(const std::string& contentFolder, std::ostream& out, std::ostream& err);

// The folders and lists of `manifest` that a player's show would find
// empty: a content folder without a file of its own, a list that names no
// file of its folder. One line each, for a warning.
std::vector<std::string> emptyShowParts(const ContentManifest& manifest,
                                        const std::vector<std::pair<std::string, std::string>>& lists);
