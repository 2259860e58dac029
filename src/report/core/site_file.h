// A file of a site's folder, opened the only way the report opens what a site
// sent: under the server folder's descriptor, following no link (neither the
// site's folder nor the file may be one), without blocking (a FIFO put in
// place of a log after the scan must not hold the run and its lock), and
// read only when the open descriptor is a regular file.
#pragma once

#include <cstdint>
#include <string>

struct FileStamp;

class SiteFile {
public:
    explicit SiteFile(const FileStamp& stamp);
    ~SiteFile();
    SiteFile(const SiteFile&) = delete;
    SiteFile& operator=(const SiteFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Why it is not open: "a link, not followed", "not a regular file", ...
    const std::string& why() const { return why_; }
    int64_t size() const { return size_; }
    int64_t mtimeNs() const { return mtimeNs_; }
    // Up to `length` bytes from `offset`; fewer at the end of the file.
    size_t read(int64_t offset, char* into, size_t length) const;
    // The bytes from `begin` to `end`, fewer when the file is shorter now;
    // only for pieces of bounded size.
    std::string read(int64_t begin, int64_t end) const;

private:
    int fd_ = -1;
    std::string why_;
    int64_t size_ = 0;
    int64_t mtimeNs_ = 0;
};
