// UTF-8 as every program checks it: what a site's files name and what the
// head office's command files hold must both be read the same way.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the UTF-8 sequence at `i`, or 0 when none starts there:
// overlong forms, surrogates and code points past Unicode's end included.
size_t utf8SequenceAt(std::string_view bytes, size_t i);

bool validUtf8(std::string_view bytes);
