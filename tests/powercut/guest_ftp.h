// The test FTP server on the guest's loopback and the player's own client
// to it, set up as the scenarios that transfer need them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/base/seams.h"
#include "player/ftp_client/curl_transfer_client.h"
#include "support/ftp_server_process.h"

struct GuestFtp {
    FtpServerProcess server;
    std::unique_ptr<CurlTransferClient> client;

    // Brings the loopback up, starts the server on `root` with its
    // `options`, points the player's FTP settings at it and makes the
    // client. False, with the verdict reported, when the server cannot run.
    bool start(const std::string& root, const std::vector<std::string>& options = {});
    // The seams of the player's machine clock and this client.
    Seams seams() const;
};
