#include "player/settings/text_helpers.h"

#include <cstring>

// Codes 128 to 255 are ordinary text, so compare as unsigned.
static bool isBlankCode(char c) { return static_cast<unsigned char>(c) <= 32; }

void trimTrailingBlanks(char* text) {
    size_t len = std::strlen(text);
    while (len > 0 && isBlankCode(text[len - 1])) --len;
    text[len] = '\0';
}

void trimLeadingBlanks(char* text) {
    size_t start = 0;
    while (text[start] != '\0' && isBlankCode(text[start])) ++start;
    if (start > 0) std::memmove(text, text + start, std::strlen(text + start) + 1);
}

void underscoresToBlanks(char* text) {
    for (char* p = text; *p; ++p) {
        if (*p == '_') *p = ' ';
    }
}
