// The client's data connections: an upload of a local file and a download
// into the caller's sink, each one request on the kept connection.
#include "player/ftp_client/curl_transfer_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <stdexcept>

#include "player/ftp_client/curl_handles.h"
#include "player/ftp_client/curl_texts.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void CurlTransferClient::upload(const std::string& localPath, const std::string& remotePath, bool append,
                                int64_t fromByte) {
    // Opened first, so that a missing copy never leaves an empty remote file.
    FILE* file = std::fopen(localPath.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("Cannot open local file " + localPath);
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    if (std::fseek(file, 0, SEEK_END) != 0) throw std::runtime_error("Cannot read local file " + localPath);
    const int64_t size = ::ftello(file);
    if (size < 0 || fromByte > size || ::fseeko(file, fromByte, SEEK_SET) != 0) {
        throw std::runtime_error("Cannot read local file " + localPath);
    }

    std::lock_guard<ControlLock> lock(control_);
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    logInAgainForAnotherDataConnection();
    const bool sftp = current_.protocol == TransferProtocol::Sftp;
    prepare(sftp ? sftpPath(remotePath) : remotePath);
    CURL* e = easyOf(easy_);
    dataConnectionUsed_ = true;
    source_ = file;
    lastRead_ = Clock::now();
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_APPEND, append ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size - fromByte));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, CurlCallbacks::read);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    // The copies already end their lines in CR LF, the text type's form on
    // the wire, so they go out unchanged in it. libcurl's own text type would
    // put another CR before each LF; it sends the binary type's TYPE I, and
    // the text type is selected again just before the upload command.
    curl_slist* textType = nullptr;
    if (!sftp) {
        textType = curl_slist_append(nullptr, "TYPE A");
        curl_easy_setopt(e, CURLOPT_PREQUOTE, textType);
    }
    Outcome outcome = run();
    source_ = nullptr;
    curl_easy_setopt(e, CURLOPT_PREQUOTE, nullptr);
    curl_slist_free_all(textType);
    if (outcome.code == CURLE_OK && outcome.stop == Stop::None) return;

    // Whether the server had accepted the upload, so that its file may hold
    // part of the local one.
    bool accepted = false;
    std::string text;
    if (sftp) {
        accepted = sourceCalls_ > 0;
        text = failure(outcome);
    } else {
        const std::string command = append ? "APPE" : "STOR";
        const Exchange* exchange = exchangeFor(command + " ");
        accepted = exchange != nullptr && !exchange->reply.empty() && exchange->reply[0] == '1';
        if (outcome.stop != Stop::None || outcome.code == CURLE_OPERATION_TIMEDOUT) {
            text = failure(outcome);
        } else if (exchange != nullptr && !exchange->reply.empty() && !accepted) {
            text = protocolName() + " Exception: " + command + " command failed: " + exchange->reply;
        } else if (accepted && lastLine(exchange->reply)[0] != '1') {
            text = protocolName() + " Exception: Data transfer failed: " + lastLine(exchange->reply);
        } else {
            text = failure(outcome);
        }
    }
    if (accepted) throw FtpTransferBroken(text);
    throw std::runtime_error(text);
}

void CurlTransferClient::download(const std::string& remotePath, int64_t fromByte, int64_t maxBytesPerSecond,
                                  const std::function<bool(const char* data, size_t size)>& sink) {
    std::lock_guard<ControlLock> lock(control_);
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    logInAgainForAnotherDataConnection();
    const bool sftp = current_.protocol == TransferProtocol::Sftp;
    prepare(sftp ? sftpPath(remotePath) : remotePath);
    CURL* e = easyOf(easy_);
    dataConnectionUsed_ = true;
    sink_ = &sink;
    // The stall limit counts from the request on: a server that never
    // starts sending is as stuck as one that stops.
    sourceCalls_ = 1;
    lastRead_ = Clock::now();
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, CurlCallbacks::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(fromByte));
    if (maxBytesPerSecond > 0) curl_easy_setopt(e, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(maxBytesPerSecond));
    // An upload before it left the text type selected, which libcurl does
    // not know; the file must come byte for byte.
    curl_slist* binaryType = nullptr;
    if (!sftp) {
        binaryType = curl_slist_append(nullptr, "TYPE I");
        curl_easy_setopt(e, CURLOPT_PREQUOTE, binaryType);
    }
    Outcome outcome = run();
    sink_ = nullptr;
    curl_easy_setopt(e, CURLOPT_PREQUOTE, nullptr);
    curl_slist_free_all(binaryType);
    if (outcome.code == CURLE_OK && outcome.stop == Stop::None) return;
    const std::string text = downloadFailure(outcome, remotePath);
    // A fetch broken off midway leaves the connection in no state to go on
    // with: the next request gets a fresh login, in the login folder.
    closeSession();
    if (!aborted_) {
        try {
            logIn();
        } catch (const std::exception&) {
            closeSession();
        }
    }
    if (outcome.code == CURLE_FTP_COULDNT_USE_REST) throw FtpResumeRefused(text);
    throw std::runtime_error(text);
}

std::string CurlTransferClient::downloadFailure(const Outcome& outcome, const std::string& remotePath) const {
    const bool sftp = current_.protocol == TransferProtocol::Sftp;
    if (sinkRefused_) return protocolName() + " Exception: The fetch of " + remotePath + " was stopped";
    if (outcome.stop == Stop::Aborted) return "Fetch aborted";
    if (outcome.stop == Stop::Stalled) return "Timeout: no progress of the fetch within " + secondsText(limits_.transfer) + " s";
    if (outcome.code == CURLE_FTP_COULDNT_USE_REST) {
        const Exchange* rest = exchangeFor("REST ");
        return protocolName() + " Exception: The server does not go on with " + remotePath + " from a byte: " +
               (rest != nullptr ? rest->reply : failure(outcome));
    }
    // libcurl asks for the size before RETR; either may be refused.
    const Exchange* exchange = sftp ? nullptr : exchangeFor("RETR ");
    if (exchange == nullptr && !sftp) exchange = exchangeFor("SIZE ");
    if (outcome.code != CURLE_OPERATION_TIMEDOUT && exchange != nullptr && !exchange->reply.empty() &&
        exchange->reply[0] != '1' && exchange->reply[0] != '2') {
        return protocolName() + " Exception: Cannot fetch " + remotePath + ": " + exchange->reply;
    }
    return failure(outcome);
}
