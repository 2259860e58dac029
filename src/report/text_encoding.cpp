/*
 * Turns file name bytes into UTF-8 text: utf8FromFileName keeps what validUtf8 accepts and
 * otherwise maps each byte from Latin-1.
 */
#include "report/text_encoding.h"

bool validUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int extra;
        unsigned lowest;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, lowest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end is invalid; this also keeps the reads below in bounds.
        if (i + extra >= bytes.size()) return false;
        // The mask keeps the lead byte's payload of 5, 4 or 3 bits: C3 A9 gives 3, then 3 << 6 |
        // 0x29 = 0xE9.
        unsigned code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode's end are
        // not UTF-8, whatever their bit pattern.
        if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += extra + 1;
    }
    return true;
}

std::string utf8FromFileName(std::string_view bytes) {
    if (validUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            text += ch;
        } else {
            // The same step backwards: Latin-1 0xE9 becomes C3 A9, so a byte takes at most two.
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}
