#include "base/ftp_client.h"

#include <atomic>

namespace {

// Set on the main thread before the time thread starts, read by the transfer
// thread and by the shutdown sequence.
std::atomic<FtpClient*> installedClient{nullptr};

}  // namespace

void setFtpClient(FtpClient* client) { installedClient.store(client); }

FtpClient* ftpClient() { return installedClient.load(); }
