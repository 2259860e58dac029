/*
 * Converts names that may not be UTF-8 into text for three uses: display as Latin-1, a database
 * key that can be turned back into the bytes, and an escaped form for pages and logs. siteKey and
 * folderNameOfKey belong together: a change to the escape in one must be made in the other, or
 * stored sites no longer match their folders.
 */
#include "report/core/text_encoding.h"

#include "common/utf8.h"

namespace {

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

std::string utf8FromFileName(std::string_view bytes) {
    if (validUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            text += ch;
        } else {
            // Two bytes for each Latin-1 character from 0x80 up: 0xE9 becomes 0xC3 (0xC0 | 3) and
            // 0xA9 (0x80 | 0x29).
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
        const size_t n = utf8SequenceAt(folderName, i);
        // A byte that begins no valid sequence is escaped alone, and the scan goes on at the next
        // byte, so valid sequences around it stay readable.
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
        // "Caf/E9" gives back the bytes "Caf\xE9". Only the upper-case digits that appendHex
        // writes count as an escape; a "/" without two of them after it is kept as it is.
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
        const size_t n = utf8SequenceAt(bytes, i);
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (n == 0 || c < 0x20 || c == 0x7F) {
            text += "\\x";
            appendHex(text, c);
            ++i;
        } else if (c == '\\') {
            // The backslash is doubled so that a name holding the four characters \xE9 differs
            // from one holding the byte 0xE9.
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
