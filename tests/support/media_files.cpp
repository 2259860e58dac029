/*
 * Supplies the media files that tests play: good clips, odd ones and broken ones. make creates a
 * private folder for each caller and fills in the paths, then takes a lock and lets makeClips
 * encode the shared clips unless a marker says they are complete. The paths must be set before
 * makeClips runs, since it writes to them. remove deletes the private folder only, so the shared
 * clips serve later processes.
 */
#include "media_files.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

bool writePicture(const std::string& path, QSize size, QColor color, const char* format) {
    // RGB32 has no alpha channel, so the picture is opaque whatever the colour's alpha; 95 is the
    // quality, which keeps a JPEG's solid colour close to the one asked for.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(QString::fromStdString(path), format, 95);
}

bool copyHead(const std::string& from, const std::string& to, long bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> data(bytes);
    in.read(data.data(), bytes);
    std::ofstream out(to, std::ios::binary);
    // Writes as many bytes as were really read, so a source shorter than `bytes` is copied as far
    // as it goes.
    out.write(data.data(), in.gcount());
    return bool(out);
}

namespace {

// The clips take seconds to encode and every test runs in a process of its
// own: they are made once into a cache shared by all test processes (under a
// lock, for tests side by side), and only the files a test writes go into
// its private folder. Bump the name when a clip changes.
const char* const kClipCache = "/tmp/tovashel-test-clips-7";

// Stops at the first command that fails and names it in `message`. Files already made stay behind,
// which does no harm: without the marker the next run makes them again, and -y lets ffmpeg
// overwrite them.
bool makeClips(MediaFiles& m, std::string& message) {
    const std::string ffmpeg = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=640x180:rate=30:duration=2 "
                               "-f lavfi -i sine=duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
                               m.wideClip;
    if (std::system(ffmpeg.c_str()) != 0) {
        message = "ffmpeg failed: " + ffmpeg;
        return false;
    }
    const std::string blue = "ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=1280x720:rate=25:duration=2 "
                             "-c:v libx264 -pix_fmt yuv420p " + m.blueClip;
    if (std::system(blue.c_str()) != 0) {
        message = "ffmpeg failed: " + blue;
        return false;
    }
    // Frames 0 to 24 fill the first second; from frame 25 on, 3600 s are added, so the next
    // picture is due at 3601 s and playback seems to freeze. Passthrough keeps that gap, where a
    // constant frame rate would fill it with repeated frames.
    const std::string freezing = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=320x240:rate=25:duration=3 "
                                 "-vf \"setpts='if(gte(N,25),PTS+3600/TB,PTS)'\" -fps_mode passthrough "
                                 "-c:v libx264 -pix_fmt yuv420p " + m.freezingClip;
    if (std::system(freezing.c_str()) != 0) {
        message = "ffmpeg failed: " + freezing;
        return false;
    }
    // The two parts are joined byte by byte into one Ogg file of two streams in a row. The red
    // part's time stamps begin at 60 s and the blue part's start over near 0, so time jumps back
    // at the seam.
    const std::string chainA = m.chainedClip + ".a.ogg";
    const std::string chainB = m.chainedClip + ".b.ogg";
    // Run in this order, as the last command needs both Ogg parts from the two before it. The
    // anamorphic clip stores 720x576 with pixels of 64:45, so it should show as 1024x576, which is
    // 16:9. The long clip turns from lime to blue at 5 s of its 6, so a pixel tells whether
    // playback got near the end.
    const std::string commands[] = {
        "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=180x320:rate=25:duration=2 -c:v libx264 "
        "-pix_fmt yuv420p " + m.tallClip,
        "ffmpeg -loglevel error -y -f lavfi -i color=c=lime:size=720x576:rate=25:duration=2 -vf setsar=64/45 "
        "-c:v libx264 -pix_fmt yuv420p " + m.anamorphicClip,
        "ffmpeg -loglevel error -y -f lavfi -i color=c=0x5090d0:size=1280x720:rate=25:duration=2 "
        "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 -color_primaries bt709 "
        "-color_trc bt709 -color_range tv -c:v libx264 " + m.hdColourClip,
        "ffmpeg -loglevel error -y -f lavfi -i sine=duration=2 -c:a aac " + m.soundOnly,
        "ffmpeg -loglevel error -y -f lavfi -i color=c=lime:size=160x120:rate=25:duration=6 "
        "-vf \"drawbox=c=blue:t=fill:enable='gte(t,5)'\" -c:v libx264 -pix_fmt yuv420p " + m.longClip,
        // Frames 0 and 99 of a 25 fps source, passed through with their own
        // time stamps: the MP4 file gives the first one 3.96 s.
        "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=320x240:rate=25:duration=4 "
        "-vf \"drawbox=c=blue:t=fill:enable='gte(n,99)',select='eq(n,0)+eq(n,99)'\" -fps_mode passthrough "
        "-c:v libx264 -pix_fmt yuv420p " + m.stillClip,
        "ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=320x240:rate=25:duration=1 -c:v libtheora "
        "-output_ts_offset 60 " + chainA,
        "ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=320x240:rate=25:duration=3 -c:v libtheora " + chainB,
        "cat " + chainA + " " + chainB + " > " + m.chainedClip + " && rm " + chainA + " " + chainB,
    };
    for (const std::string& command : commands) {
        if (std::system(command.c_str()) != 0) {
            message = "command failed: " + command;
            return false;
        }
    }
    // Noise keeps the frames large, so half the file ends well inside the clip.
    const std::string gst = "gst-launch-1.0 -q videotestsrc pattern=snow num-buffers=90 ! "
                            "video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc deadline=1 ! webmmux ! "
                            "filesink location=" + m.webmClip;
    if (std::system(gst.c_str()) != 0) {
        message = "gst-launch failed: " + gst;
        return false;
    }
    // Both sources are finished by now. Half of the MP4 lacks its index, which ffmpeg writes at
    // the end by default, while half of the WebM still begins with usable frames.
    copyHead(m.webmClip, m.truncatedWebm, long(fs::file_size(m.webmClip) / 2));
    copyHead(m.wideClip, m.truncatedMp4, long(fs::file_size(m.wideClip) / 2));
    // The fixed seed gives the same 100000 bytes on every machine, so a failure on them can be
    // repeated.
    std::mt19937 random(4);
    std::ofstream noise(m.randomBytes, std::ios::binary);
    for (int i = 0; i < 100000; ++i) noise.put(char(random()));
    noise.close();
    // Opening and closing alone leaves a file of zero bytes.
    std::ofstream(m.emptyFile, std::ios::binary).close();
    return true;
}

}  // namespace

bool MediaFiles::make(std::string& message) {
    char pattern[] = "/tmp/tovashel-media-XXXXXX";
    if (!mkdtemp(pattern)) {
        message = "mkdtemp failed";
        return false;
    }
    folder = pattern;
    // Nothing creates this file here; the folder is new and private, so the name is free.
    missingFile = folder + "/missing.mp4";
    namedPipe = folder + "/pipe.mp4";
    // Opening a pipe for reading normally blocks until a writer comes, so this path has the name
    // of a clip but no data to offer.
    if (mkfifo(namedPipe.c_str(), 0644) != 0) {
        message = "mkfifo failed";
        return false;
    }
    const std::string cache = kClipCache;
    wideClip = cache + "/wide.mp4";
    webmClip = cache + "/clip.webm";
    blueClip = cache + "/blue.mp4";
    truncatedWebm = cache + "/truncated.webm";
    truncatedMp4 = cache + "/truncated.mp4";
    randomBytes = cache + "/random.mp4";
    emptyFile = cache + "/empty.mp4";
    freezingClip = cache + "/freezing.mkv";
    tallClip = cache + "/tall.mp4";
    anamorphicClip = cache + "/anamorphic.mp4";
    hdColourClip = cache + "/hd-colour.mp4";
    soundOnly = cache + "/sound-only.m4a";
    longClip = cache + "/long.mp4";
    stillClip = cache + "/still.mp4";
    chainedClip = cache + "/chained.ogg";

    fs::create_directories(cache);
    // The lock file lies beside the cache folder. Close-on-exec matters because the lock belongs
    // to the open file: an encoder that inherited it could keep the lock after this process closed
    // its own.
    const int lock = ::open((cache + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        message = "cannot lock the clip cache";
        if (lock >= 0) ::close(lock);
        return false;
    }
    // Checked under the lock, so a process that waited for another one's encoding finds the marker
    // and skips the work.
    bool made = fs::exists(cache + "/complete");
    if (!made) {
        made = makeClips(*this, message);
        // The marker is written last and only on success; a run that is killed half way leaves
        // none, and the next process starts over.
        if (made) std::ofstream(cache + "/complete").close();
    }
    ::close(lock);
    return made;
}

void MediaFiles::remove() {
    // An empty name means that no folder was made, so there is nothing to delete.
    if (!folder.empty()) fs::remove_all(folder);
}
