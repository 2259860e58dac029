/*
 * Runs the test FTP server on the loopback, writes player settings that match it, and lends the
 * finished client out through seams().
 */
#include "guest_ftp.h"

#include <chrono>

#include "guest.h"
#include "player/base/clock.h"
#include "player/base/player_state.h"

bool GuestFtp::start(const std::string& root, const std::vector<std::string>& options) {
    const std::string error = bringLoopbackUp() ? server.start(root, options) : "the loopback does not come up";
    if (!error.empty()) {
        report("verdict FAIL the FTP server: " + error);
        return false;
    }
    copyText(ps.FTP_HOST, "127.0.0.1");
    copyText(ps.FTP_USER_NAME, "player");
    copyText(ps.FTP_PASSWORD, "Secret7");
    copyText(ps.FTP_PROTOCOL, "FTP");
    copyText(ps.SITE_ID_STRING, "Power Cut");
    ps.DEBUG_LOGGING = 0;
    ps.transferRequested = 0;
    using std::chrono::milliseconds;
    // Comes after the server's start because the client is built with the port the server reports.
    client = std::make_unique<CurlTransferClient>(CurlTransferClient::Limits{
        server.port(), milliseconds(10000), milliseconds(10000), milliseconds(10000), milliseconds(1000)});
    return true;
}

Seams GuestFtp::seams() const {
    Seams seams;
    seams.clock = &localClock();
    // A borrowed pointer: null until start() has succeeded, and valid only while this GuestFtp
    // lives.
    seams.ftpClient = client.get();
    return seams;
}
