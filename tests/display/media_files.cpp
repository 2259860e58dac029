/*
 * Builds a temporary folder of media for the display tests: playable clips, cut-off clips, noise,
 * an empty file, a named pipe and a name with no file behind it. The clips come from the ffmpeg
 * and gst-launch-1.0 command-line tools, so both must be installed. make() stops at the first
 * failing tool and gives the reason in its message; remove() deletes the folder whether or not
 * make() got to its end.
 */
#include "media_files.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

bool writePicture(const std::string& path, QSize size, QColor color, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(QString::fromStdString(path), format, 95);
}

// Writes as many bytes as were really read, so a source shorter than asked for is copied whole,
// without padding.
bool copyHead(const std::string& from, const std::string& to, long bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> data(bytes);
    in.read(data.data(), bytes);
    std::ofstream out(to, std::ios::binary);
    out.write(data.data(), in.gcount());
    return bool(out);
}

bool MediaFiles::make(std::string& message) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/tovashel-media-XXXXXX";
    if (!mkdtemp(pattern)) {
        message = "mkdtemp failed";
        return false;
    }
    folder = pattern;
    wideClip = folder + "/wide.mp4";
    webmClip = folder + "/clip.webm";
    blueClip = folder + "/blue.mp4";
    truncatedWebm = folder + "/truncated.webm";
    truncatedMp4 = folder + "/truncated.mp4";
    randomBytes = folder + "/random.mp4";
    emptyFile = folder + "/empty.mp4";
    missingFile = folder + "/missing.mp4";
    namedPipe = folder + "/pipe.mp4";
    freezingClip = folder + "/freezing.mkv";
    // Opening a pipe for reading normally blocks until a writer opens it, and nothing here ever
    // writes to it.
    if (mkfifo(namedPipe.c_str(), 0644) != 0) {
        message = "mkfifo failed";
        return false;
    }

    const std::string ffmpeg = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=640x180:rate=30:duration=2 "
                               "-f lavfi -i sine=duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
                               wideClip;
    if (std::system(ffmpeg.c_str()) != 0) {
        message = "ffmpeg failed: " + ffmpeg;
        return false;
    }
    const std::string blue = "ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=1280x720:rate=25:duration=2 "
                             "-c:v libx264 -pix_fmt yuv420p " + blueClip;
    if (std::system(blue.c_str()) != 0) {
        message = "ffmpeg failed: " + blue;
        return false;
    }
    // The first 25 frames, N 0 to 24, keep their times and fill one second. From N = 25 on, 3600
    // seconds are added, so that frame is due at 3601 s instead of 1 s. The passthrough mode keeps
    // ffmpeg from filling the hour with repeated frames.
    const std::string freezing = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=320x240:rate=25:duration=3 "
                                 "-vf \"setpts='if(gte(N,25),PTS+3600/TB,PTS)'\" -fps_mode passthrough "
                                 "-c:v libx264 -pix_fmt yuv420p " + freezingClip;
    if (std::system(freezing.c_str()) != 0) {
        message = "ffmpeg failed: " + freezing;
        return false;
    }
    // Noise keeps the frames large, so half the file ends well inside the clip.
    const std::string gst = "gst-launch-1.0 -q videotestsrc pattern=snow num-buffers=90 ! "
                            "video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc deadline=1 ! webmmux ! "
                            "filesink location=" + webmClip;
    if (std::system(gst.c_str()) != 0) {
        message = "gst-launch failed: " + gst;
        return false;
    }
    // The cuts need the finished clips, so they come after the tools have run. ffmpeg puts an
    // MP4's index at the end by default, so the first half of that clip lacks it.
    copyHead(webmClip, truncatedWebm, long(fs::file_size(webmClip) / 2));
    copyHead(wideClip, truncatedMp4, long(fs::file_size(wideClip) / 2));
    // The fixed seed gives the same 100000 bytes on every run.
    std::mt19937 random(4);
    std::ofstream noise(randomBytes, std::ios::binary);
    for (int i = 0; i < 100000; ++i) noise.put(char(random()));
    noise.close();
    std::ofstream(emptyFile, std::ios::binary).close();
    return true;
}

// The folder name is empty until mkdtemp has succeeded, and then there is nothing to delete.
void MediaFiles::remove() {
    if (!folder.empty()) fs::remove_all(folder);
}
