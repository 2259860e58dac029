/*
 * Decodes one sequence from its lead byte and checks it; validUtf8 steps from sequence to sequence
 * until the end or the first fault, so empty text is valid.
 */
#include "common/utf8.h"

size_t utf8SequenceAt(std::string_view bytes, size_t i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    int extra;
    unsigned lowest;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        // lowest is the smallest code that needs this length: C0 80 decodes to 0, below 0x80, and
        // is refused.
        extra = 1, lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, lowest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + extra >= bytes.size()) return 0;
    // Keeps the lead byte's payload bits: for E2 82 AC, extra is 2 and the mask 0x0F, so code runs
    // 0x2, 0x82, 0x20AC.
    unsigned code = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end are
    // not UTF-8, whatever their bit pattern.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return static_cast<size_t>(extra) + 1;
}

bool validUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8SequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

