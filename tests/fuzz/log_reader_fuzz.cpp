// The report's log reader on any bytes. The first byte picks the kind and
// where the reads are cut, the rest is the file. However the file is cut
// into pieces and into reads (as the report reads a file that grows between
// runs, on from where the last read stopped), it finds the same lines,
// faults and headers as one read of the whole; every line it hands on is a
// player's, with a text no longer than a file name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "report/core/log_reader.h"

namespace {

struct Found : LogSink {
    std::vector<std::string> lines, faults;
    bool startedAgain = false;
    void line(const LogLine& line) override {
        require(!line.text.empty() && line.text.size() <= kMaxLineText, "a line text empty or longer than a file name");
        require(validDay(line.day) && line.second >= 0 && line.second < 86400, "a line outside its day");
        for (char c : line.text) {
            const auto u = static_cast<unsigned char>(c);
            require(u >= 0x20 ? u != 0x7F : u == '\t', "a control character in a line text");
        }
        lines.push_back(isoDay(line.day) + " " + clockTime(line.second) + " " + line.text);
    }
    void restarted(int64_t) override {
        startedAgain = true;
        lines.clear();
    }
    void fault(const std::string& text) override { faults.push_back(text); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const LogKind kind = data[0] & 1 ? LogKind::Program : LogKind::Show;
    const size_t step = 1 + (data[0] >> 1);  // 1 to 128 bytes per piece and per read
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    Found whole;
    LogReader once(kind, 1);
    once.feed(bytes, whole);
    require(once.consumed() >= 0 && static_cast<size_t>(once.consumed()) <= bytes.size(), "consumed past the end");

    // Reads that each see `step` more bytes of the file, in pieces of `step`.
    Found pieces;
    int64_t from = 0, linesRead = 0;
    bool foreign = false;
    for (size_t end = std::min(step, bytes.size());; end = std::min(end + step, bytes.size())) {
        const bool insideLongLine = from > 0 && bytes[static_cast<size_t>(from) - 1] != '\n';
        LogReader read(kind, linesRead + 1, insideLongLine);
        for (size_t at = static_cast<size_t>(from); at < end && !read.foreign(); at += step) {
            read.feed(bytes.substr(at, std::min(step, end - at)), pieces);
        }
        foreign = read.foreign();
        require(read.consumed() <= static_cast<int64_t>(end) - from, "a read consumed more than it was fed");
        from += read.consumed();
        linesRead += read.linesRead();
        if (foreign || end == bytes.size()) break;
    }
    require(foreign == once.foreign(), "foreign in one read and not in pieces, or the other way");
    if (foreign) return 0;
    require(from == once.consumed(), "reads in pieces stopped elsewhere than one read");
    require(linesRead == once.linesRead(), "reads in pieces counted other lines than one read");
    require(pieces.lines == whole.lines, "reads in pieces found other lines than one read");
    require(pieces.faults == whole.faults, "reads in pieces found other faults than one read");
    require(pieces.startedAgain == whole.startedAgain, "reads in pieces restarted elsewhere than one read");
    return 0;
}
