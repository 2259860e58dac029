#include "player/base/ftp_connection.h"

#include <stdexcept>

#include "player/base/ftp_client.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"

std::mutex& ftpConnectionLock() {
    // Never destroyed: a run that shutdown gave up on may still release it.
    static auto* lock = new std::mutex;
    return *lock;
}

FtpClient& installedFtpClient() {
    FtpClient* installed = ftpClient();
    if (installed == nullptr) throw std::logic_error("No FTP client installed");
    return *installed;
}

bool takeConnectionTurn(std::unique_lock<std::mutex>& lock, int waitMs) {
    lock = std::unique_lock<std::mutex>(ftpConnectionLock(), std::try_to_lock);
    if (lock.owns_lock()) return true;
    ps.connectionWaiters.fetch_add(1);
    constexpr int kPollMs = 100;
    for (int waited = 0; waited < waitMs && !lock.owns_lock() && ps.stopRequested == 0; waited += kPollMs) {
        sleepMs(kPollMs);
        lock = std::unique_lock<std::mutex>(ftpConnectionLock(), std::try_to_lock);
    }
    ps.connectionWaiters.fetch_sub(1);
    return lock.owns_lock();
}

bool connectionWanted() { return ps.connectionWaiters > 0; }

void applyFtpSettings() {
    FtpClient& c = installedFtpClient();
    c.host = ps.FTP_HOST;
    c.username = ps.FTP_USER_NAME;
    c.password = ps.FTP_PASSWORD;
}

// A server may echo what it was sent; the password must never reach a log
// line or the console, whatever the message carries.
std::string ftpErrorText(const std::exception& e) {
    std::string text = e.what();
    const std::string password = ps.FTP_PASSWORD;
    if (password.empty()) return text;
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 6)) {
        text.replace(at, password.size(), "******");
    }
    return text;
}

uint32_t siteHash(const char* siteId) {
    uint32_t hash = 2166136261u;
    for (const char* p = siteId; *p; ++p) hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
    return hash;
}

int siteOffsetSeconds(const char* siteId, int intervalMinutes) {
    // The site's hash, as for the nightly run's retry waits: "Store 041" and
    // "Store 042" land far apart.
    const uint32_t period = static_cast<uint32_t>(intervalMinutes) * 60u;
    return period == 0 ? 0 : static_cast<int>(siteHash(siteId) % period);
}

long long nextTurn(long long nowSeconds, long long periodSeconds, long long offsetSeconds) {
    // The floor of a negative quotient is one lower than C++'s division gives.
    long long k = (nowSeconds - offsetSeconds) / periodSeconds;
    if ((nowSeconds - offsetSeconds) % periodSeconds < 0) --k;
    return (k + 1) * periodSeconds + offsetSeconds;
}
