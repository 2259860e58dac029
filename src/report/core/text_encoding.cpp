#include "report/core/text_encoding.h"

namespace {

// The length of the UTF-8 sequence at `i`, or 0 when none starts there.
size_t sequenceAt(std::string_view bytes, size_t i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    int extra;
    unsigned lowest;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, lowest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + extra >= bytes.size()) return 0;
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

const char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned char c) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool validUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = sequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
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
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::string siteKey(std::string_view folderName) {
    if (validUtf8(folderName)) return std::string(folderName);
    std::string key;
    for (size_t i = 0; i < folderName.size();) {
        const size_t n = sequenceAt(folderName, i);
        if (n == 0) {
            key += '/';
            appendHex(key, static_cast<unsigned char>(folderName[i++]));
        } else {
            key.append(folderName.substr(i, n));
            i += n;
        }
    }
    return key;
}

std::string folderNameOfKey(std::string_view key) {
    std::string name;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '/' && i + 2 < key.size() && hexValue(key[i + 1]) >= 0 && hexValue(key[i + 2]) >= 0) {
            name += static_cast<char>(hexValue(key[i + 1]) << 4 | hexValue(key[i + 2]));
            i += 2;
        } else {
            name += key[i];
        }
    }
    return name;
}

std::string shownName(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = sequenceAt(bytes, i);
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (n == 0 || c < 0x20 || c == 0x7F) {
            text += "\\x";
            appendHex(text, c);
            ++i;
        } else if (c == '\\') {
            text += "\\\\";
            ++i;
        } else {
            text.append(bytes.substr(i, n));
            i += n;
        }
    }
    return text;
}

std::string jsonString(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}
