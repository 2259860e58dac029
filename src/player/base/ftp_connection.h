// The one FTP connection of a player: the nightly run, the status run and
// the content looks share the installed FtpClient, one run at a time, each
// at its own second of its interval so that a fleet does not dial at once.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

class FtpClient;

// Held by a run for as long as it uses the client's connection, from its
// connect to its disconnect.
std::mutex& ftpConnectionLock();
// Takes the connection for a status or nightly run, waiting at most `waitMs`
// for it; meanwhile a content look that holds it sees connectionWanted and
// gives it up between two pieces. True when `lock` holds it.
bool takeConnectionTurn(std::unique_lock<std::mutex>& lock, int waitMs);
// Whether a status or nightly run waits for the connection.
bool connectionWanted();
// The client the seams hold; throws when none is installed.
FtpClient& installedFtpClient();
// Copies FTP_HOST, FTP_USER_NAME and FTP_PASSWORD into the client.
void applyFtpSettings();
// The client's message of `e`, with the FTP password masked wherever the
// server echoed it.
std::string ftpErrorText(const std::exception& e);

// FNV-1a of the site's name: sites named alike ("Store 041", "Store 042")
// still land far apart.
uint32_t siteHash(const char* siteId);
// How far into each interval the runs of `siteId` come, in seconds: the same
// at every start, and spread over the interval across a fleet.
int siteOffsetSeconds(const char* siteId, int intervalMinutes);
// The first moment after `nowSeconds` of the turns that come every
// `periodSeconds` at `offsetSeconds` into each period; whole seconds.
long long nextTurn(long long nowSeconds, long long periodSeconds, long long offsetSeconds);

// A failure of a run, with the step it happened in.
class StepFailed : public std::runtime_error {
public:
    StepFailed(const char* step, const std::string& why) : std::runtime_error(why), step(step) {}
    const char* step;
};

// Runs one step; whatever it throws comes out as StepFailed under its name,
// the password masked.
template <typename Call>
void step(const char* name, Call call) {
    try {
        call();
    } catch (const StepFailed&) {
        throw;
    } catch (const std::exception& e) {
        throw StepFailed(name, ftpErrorText(e));
    }
}
