// Real media made at test time in a private folder: clips by ffmpeg and
// GStreamer, pictures by Qt, and the broken files the show must survive.
#pragma once

#include <QColor>
#include <QSize>
#include <string>

// An unsaturated colour a BT.601 reading of a BT.709 file visibly shifts.
inline const QColor kHdColour{0x50, 0x90, 0xd0};

struct MediaFiles {
    std::string folder;
    std::string wideClip;       // 640x180 red H.264 + AAC, 2 s
    std::string webmClip;       // 320x240 snow VP8, 3 s
    std::string blueClip;       // 1280x720 blue H.264, 2 s, no sound
    std::string truncatedWebm;  // its first half: plays, then breaks off
    std::string truncatedMp4;   // the wide clip without its index
    std::string randomBytes;    // .mp4 of random bytes
    std::string emptyFile;      // zero bytes, .mp4
    std::string missingFile;
    std::string namedPipe;      // a FIFO named .mp4 that nobody writes to
    std::string freezingClip;   // 1 s of red, then a frame an hour later: the picture freezes
    std::string tallClip;       // 180x320 red H.264, 2 s
    std::string anamorphicClip; // 720x576 lime with pixels 64:45 wide (a 16:9 picture), 2 s
    std::string hdColourClip;   // 1280x720 of kHdColour, tagged and encoded BT.709 (as HD files are), 2 s
    std::string soundOnly;      // 2 s of a sine tone in AAC (.m4a), no picture
    std::string longClip;       // 160x120 H.264, 6 s, lime then blue in its last second, no sound
    // 320x240 H.264 of two frames, no sound: red at 0 s, which the container
    // makes last 3.96 s, then a blue frame; the sink gets nothing in between.
    std::string stillClip;
    // Theora, no sound: two files chained in one Ogg (as joined with cat),
    // 1 s stamped 60 s on, then 3 s whose stamps start again at 0.
    std::string chainedClip;

    // Makes every file; false when a tool failed (the message says which).
    bool make(std::string& message);
    void remove();
};

// Writes a one-colour picture; format "BMP" or "JPEG".
bool writePicture(const std::string& path, QSize size, QColor color, const char* format);
// Copies the first `bytes` bytes of `from` to `to`.
bool copyHead(const std::string& from, const std::string& to, long bytes);
