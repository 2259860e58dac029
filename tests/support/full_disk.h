// A full disk, as far as one process can tell: while a FullDisk lives, no file
// grows past the given size. Writes beyond it are cut short or refused, as on
// a disk with no room left, instead of ending the process with SIGXFSZ.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

class FullDisk {
public:
    explicit FullDisk(rlim_t room) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &normal_), 0);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        leave(room);
    }
    ~FullDisk() {
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &normal_), 0);
        std::signal(SIGXFSZ, previous_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // From now on no file grows past `room` bytes.
    void leave(rlim_t room) {
        struct rlimit full = normal_;
        full.rlim_cur = room;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    }

private:
    struct rlimit normal_ {};
    void (*previous_)(int) = SIG_DFL;
};
