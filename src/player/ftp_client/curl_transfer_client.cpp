#include "player/ftp_client/curl_transfer_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "player/base/player_state.h"
#include "player/ftp_client/curl_handles.h"
#include "player/ftp_client/curl_texts.h"

namespace {

using Clock = std::chrono::steady_clock;

// libcurl tells how long a failed connect took ("... port 21 after 3 ms:
// ..."); without it, one cause gives one text in the log, night after night.
std::string withoutElapsedTime(std::string text) {
    const size_t at = text.find(" after ");
    if (at == std::string::npos) return text;
    size_t end = at + 7;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at + 7 && text.compare(end, 3, " ms") == 0) text.erase(at, end + 3 - at);
    return text;
}

// The path in the quotes of a PWD reply, where "" stands for one quote.
std::string quotedPath(const std::string& reply) {
    std::string path;
    size_t at = reply.find('"');
    if (at == std::string::npos) return path;
    for (++at; at < reply.size(); ++at) {
        if (reply[at] == '"') {
            if (at + 1 >= reply.size() || reply[at + 1] != '"') break;
            ++at;
        }
        path += reply[at];
    }
    return path;
}

}  // namespace

std::string CurlTransferClient::protocolName() const {
    switch (current_.protocol) {
        case TransferProtocol::Ftps: return "FTPS";
        case TransferProtocol::Sftp: return "SFTP";
        default: return "FTP";
    }
}

std::string CurlTransferClient::failure(const Outcome& outcome) const {
    if (outcome.stop == Stop::Aborted) return "Upload aborted";
    if (outcome.stop == Stop::Stalled) return "Timeout: no progress of the upload within " + secondsText(limits_.transfer) + " s";
    if (outcome.code == CURLE_OPERATION_TIMEDOUT) {
        return "Timeout: no answer from the server within " + secondsText(limits_.reply) + " s";
    }
    if (outcome.code == CURLE_PEER_FAILED_VERIFICATION && current_.protocol == TransferProtocol::Sftp) {
        if (hostKeyMatch_ == CURLKHMATCH_MISMATCH) {
            return "SFTP Exception: The host key of " + host + " differs from the one recorded in " +
                   current_.knownHostsFile + "; the connection is refused";
        }
        return "SFTP Exception: The host key of " + host + " is not the one of SFTP_HOST_KEY_SHA256: " + errorText_;
    }
    if (outcome.code == CURLE_PEER_FAILED_VERIFICATION) {
        return protocolName() + " Exception: The certificate of " + host + " is refused: " + errorText_;
    }
    if (outcome.code == CURLE_USE_SSL_FAILED) {
        const Exchange* auth = exchangeFor("AUTH ");
        const Exchange* prot = exchangeFor("PROT ");
        const Exchange* refused = prot != nullptr ? prot : auth;
        return "FTPS Exception: The server refused TLS" + (refused ? ": " + refused->reply : std::string());
    }
    std::string text = errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(static_cast<CURLcode>(outcome.code));
    text = withoutElapsedTime(text);
    return current_.protocol == TransferProtocol::Ftp ? text : protocolName() + " Exception: " + text;
}

std::string CurlTransferClient::connectFailure(const Outcome& outcome) const {
    if (outcome.code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected = 0;
        curl_easy_getinfo(easyOf(easy_), CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0) return "Timeout: no connection to the server within " + secondsText(limits_.connect) + " s";
    }
    if (current_.protocol != TransferProtocol::Sftp) {
        if (outcome.code == CURLE_LOGIN_DENIED) {
            const Exchange* login = exchangeFor("PASS");
            if (login == nullptr) login = exchangeFor("USER ");
            if (login != nullptr) return protocolName() + " Exception: Login denied: " + login->reply;
        }
        if (outcome.code == CURLE_WEIRD_SERVER_REPLY && !transcript_.empty() && transcript_.front().command.empty()) {
            return protocolName() + " Exception: Cannot login to server: " + transcript_.front().reply;
        }
    }
    return failure(outcome);
}

void CurlTransferClient::connect() {
    std::lock_guard<ControlLock> lock(control_);
    closeSession();
    aborted_ = false;
    current_ = securityOf_ ? securityOf_() : security;
    logIn();
}

// Caller holds control_; no session is open. Throws the failure's text.
void CurlTransferClient::logIn() {
    easy_ = curl_easy_init();
    CURLM* m = curl_multi_init();
    if (easy_ == nullptr || m == nullptr) {
        if (m != nullptr) curl_multi_cleanup(m);
        throw std::runtime_error("libcurl cannot start");
    }
    {
        std::lock_guard<std::mutex> guard(wakeMutex_);
        multi_ = m;
    }
    prepare("");
    curl_easy_setopt(easyOf(easy_), CURLOPT_NOBODY, 1L);
    curl_slist* textType = nullptr;
    if (current_.protocol != TransferProtocol::Sftp) {
        textType = curl_slist_append(nullptr, "*TYPE A");
        curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, textType);
    }
    Outcome outcome = run();
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(textType);
    std::string text;
    if (outcome.code != CURLE_OK || outcome.stop != Stop::None) {
        text = connectFailure(outcome);
    } else if (textType != nullptr) {
        const Exchange* type = exchangeFor("TYPE A");
        if (type == nullptr || type->reply.empty() || type->reply[0] != '2') {
            text = protocolName() + " Exception: Cannot set file type" + (type != nullptr ? ": " + type->reply : std::string());
        }
    }
    if (!text.empty()) {
        closeSession();
        throw std::runtime_error(text);
    }
    const Exchange* entry = exchangeFor("PWD");
    loginFolder_ = entry != nullptr ? quotedPath(entry->reply) : "";
    dataConnectionUsed_ = false;
}

// Caller holds control_. An FTPS server that requires every data connection
// to resume the login's TLS session (vsftpd's default) can refuse the second
// one under TLS 1.3: each session ticket resumes once, and the new ticket of a
// data connection reaches the client only if the server's bytes arrived before
// the upload closed it. The login's own ticket is always read before the
// password is sent, so every upload after the first gets a login of its own,
// in the folder the last one had reached.
void CurlTransferClient::logInAgainForAnotherDataConnection() {
    if (current_.protocol != TransferProtocol::Ftps || !dataConnectionUsed_) return;
    const std::string folder = quotedPath(ftpCommand("PWD", "Cannot get current working directory"));
    closeSession();
    if (aborted_) throw std::runtime_error("Upload aborted");
    logIn();
    if (!folder.empty() && folder != loginFolder_) ftpCommand("CWD " + folder, "Cannot change directory");
}

// Caller holds control_. Sends one command on the FTP control connection
// and returns its reply; a reply that is not a completion fails as the player
// has always reported it, "FTP Exception: <what>: <reply>" ("FTPS ..." over
// TLS).
std::string CurlTransferClient::ftpCommand(const std::string& command, const std::string& failureText) {
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    prepare("");
    curl_slist* commands = curl_slist_append(nullptr, ("*" + command).c_str());  // '*': a refusal is ours to judge
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, commands);
    curl_easy_setopt(easyOf(easy_), CURLOPT_NOBODY, 1L);
    Outcome outcome = run();
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(commands);
    if (outcome.code != CURLE_OK || outcome.stop != Stop::None) throw std::runtime_error(failure(outcome));
    const Exchange* exchange = exchangeFor(command);
    if (exchange == nullptr || exchange->reply.empty()) {
        throw std::runtime_error("Timeout: no answer from the server within " + secondsText(limits_.reply) + " s");
    }
    if (exchange->reply[0] != '2') throw std::runtime_error(protocolName() + " Exception: " + failureText + ": " + exchange->reply);
    return exchange->reply;
}

std::string CurlTransferClient::sftpPath(const std::string& name) const { return sftpFolder_ + name; }

void CurlTransferClient::changeDir(const std::string& folder) {
    std::lock_guard<ControlLock> lock(control_);
    if (current_.protocol != TransferProtocol::Sftp) {
        ftpCommand("CWD " + folder, "Cannot change directory");
        return;
    }
    // SFTP keeps no current folder: the client keeps it, once the server
    // has shown that the folder is there by listing it.
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    prepare(sftpPath(folder) + "/");
    curl_easy_setopt(easyOf(easy_), CURLOPT_DIRLISTONLY, 1L);
    Outcome outcome = run();
    if (outcome.code != CURLE_OK || outcome.stop != Stop::None) {
        throw std::runtime_error("SFTP Exception: Cannot change directory: " + failure(outcome));
    }
    sftpFolder_ += folder + "/";
}

std::string CurlTransferClient::printWorkingDir() {
    std::lock_guard<ControlLock> lock(control_);
    if (current_.protocol != TransferProtocol::Sftp) {
        return quotedPath(ftpCommand("PWD", "Cannot get current working directory"));
    }
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    // The login folder is the root of every path this client shows.
    return "/" + sftpFolder_.substr(0, sftpFolder_.empty() ? 0 : sftpFolder_.size() - 1);
}

void CurlTransferClient::makeDir(const std::string& folder) {
    std::lock_guard<ControlLock> lock(control_);
    if (current_.protocol != TransferProtocol::Sftp) {
        ftpCommand("MKD " + folder, "Cannot create directory " + folder);
        return;
    }
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    if (folder.find('"') != std::string::npos) throw std::runtime_error("SFTP Exception: Cannot create directory " + folder);
    prepare("");
    curl_slist* commands = curl_slist_append(nullptr, ("mkdir \"" + sftpPath(folder) + "\"").c_str());
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, commands);
    curl_easy_setopt(easyOf(easy_), CURLOPT_NOBODY, 1L);
    Outcome outcome = run();
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(commands);
    if (outcome.code != CURLE_OK || outcome.stop != Stop::None) {
        throw std::runtime_error("SFTP Exception: Cannot create directory " + folder + ": " + failure(outcome));
    }
}

void CurlTransferClient::rename(const std::string& from, const std::string& to) {
    std::lock_guard<ControlLock> lock(control_);
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    const bool sftp = current_.protocol == TransferProtocol::Sftp;
    if (sftp && (from.find('"') != std::string::npos || to.find('"') != std::string::npos)) {
        throw std::runtime_error("SFTP Exception: Cannot rename " + from);
    }
    // Both commands in one request, so that nothing comes between them. An
    // SFTP server of version 3 (OpenSSH) renames onto no existing name, so
    // the old file goes first: a reader then finds no file for a moment, never
    // half of one.
    curl_slist* commands = nullptr;
    if (sftp) {
        commands = curl_slist_append(commands, ("*rm \"" + sftpPath(to) + "\"").c_str());
        commands = curl_slist_append(commands, ("rename \"" + sftpPath(from) + "\" \"" + sftpPath(to) + "\"").c_str());
    } else {
        commands = curl_slist_append(commands, ("*RNFR " + from).c_str());
        commands = curl_slist_append(commands, ("*RNTO " + to).c_str());
    }
    prepare("");
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, commands);
    curl_easy_setopt(easyOf(easy_), CURLOPT_NOBODY, 1L);
    Outcome outcome = run();
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(commands);
    if (sftp) {
        if (outcome.code != CURLE_OK || outcome.stop != Stop::None) {
            throw std::runtime_error("SFTP Exception: Cannot rename " + from + ": " + failure(outcome));
        }
        return;
    }
    if (outcome.code != CURLE_OK || outcome.stop != Stop::None) throw std::runtime_error(failure(outcome));
    const Exchange* named = exchangeFor("RNFR ");
    const Exchange* renamed = exchangeFor("RNTO ");
    if (named == nullptr || named->reply.empty() || renamed == nullptr || renamed->reply.empty()) {
        throw std::runtime_error("Timeout: no answer from the server within " + secondsText(limits_.reply) + " s");
    }
    if (named->reply[0] != '3') throw std::runtime_error(protocolName() + " Exception: Cannot rename " + from + ": " + named->reply);
    if (renamed->reply[0] != '2') throw std::runtime_error(protocolName() + " Exception: Cannot rename " + from + ": " + renamed->reply);
}

void CurlTransferClient::changeDirUp() {
    std::lock_guard<ControlLock> lock(control_);
    if (current_.protocol != TransferProtocol::Sftp) {
        ftpCommand("CDUP", "Cannot change directory");
        return;
    }
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    if (sftpFolder_.empty()) return;
    size_t cut = sftpFolder_.rfind('/', sftpFolder_.size() - 2);
    sftpFolder_.erase(cut == std::string::npos ? 0 : cut + 1);
}

int64_t CurlTransferClient::remoteSize(const std::string& remotePath) {
    std::lock_guard<ControlLock> lock(control_);
    if (easy_ == nullptr) throw std::runtime_error("Not connected");
    const bool sftp = current_.protocol == TransferProtocol::Sftp;
    prepare(sftp ? sftpPath(remotePath) : remotePath);
    curl_easy_setopt(easyOf(easy_), CURLOPT_NOBODY, 1L);
    // Asked in the binary type: the size in the text type is whatever the
    // server makes of line ends, and many servers refuse it. libcurl selects
    // the type only when it thinks it changed, and it does not know that an
    // upload left the text type selected, so the type is selected here.
    curl_slist* binaryType = nullptr;
    if (!sftp) {
        binaryType = curl_slist_append(nullptr, "TYPE I");
        curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, binaryType);
    }
    Outcome outcome = run();
    curl_easy_setopt(easyOf(easy_), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(binaryType);
    if (outcome.code == CURLE_REMOTE_FILE_NOT_FOUND) return -1;
    if (outcome.code != CURLE_OK || outcome.stop != Stop::None) throw std::runtime_error(failure(outcome));
    curl_off_t length = -1;
    curl_easy_getinfo(easyOf(easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) {
        const Exchange* size = exchangeFor("SIZE ");
        throw std::runtime_error(protocolName() + " Exception: Cannot get the size of " + remotePath +
                                 (size != nullptr ? ": " + size->reply : std::string()));
    }
    return length;
}

void CurlTransferClient::abort() {
    aborted_ = true;
    {
        std::lock_guard<std::mutex> guard(wakeMutex_);
        if (multi_ != nullptr) curl_multi_wakeup(multiOf(multi_));
    }
    // A request that waits inside libcurl, out of reach of the wake-up,
    // fails once its sockets are shut down.
    std::unique_lock<ControlLock> lock(control_, std::defer_lock);
    if (!lock.try_lock_for(limits_.closing)) interruptSockets();
}

void CurlTransferClient::disconnect() {
    std::unique_lock<ControlLock> lock(control_, std::defer_lock);
    if (!lock.try_lock_for(limits_.closing)) {
        aborted_ = true;
        {
            std::lock_guard<std::mutex> guard(wakeMutex_);
            if (multi_ != nullptr) curl_multi_wakeup(multiOf(multi_));
        }
        interruptSockets();
        // The holder's request fails at once and closes nothing; if it still
        // holds on, the next connect closes the session.
        if (!lock.try_lock_for(limits_.closing)) return;
    }
    closeSession();
}

CurlTransferClient::Security transferSecurityFromSettings() {
    CurlTransferClient::Security security;
    const std::string protocol = ps.FTP_PROTOCOL;
    if (protocol == "FTPS") security.protocol = TransferProtocol::Ftps;
    if (protocol == "SFTP") security.protocol = TransferProtocol::Sftp;
    security.caFile = ps.FTP_CA_FILE;
    security.hostKeySha256 = ps.SFTP_HOST_KEY_SHA256;
    security.knownHostsFile = std::string(ps.programFolder) + "/Tovashel.KnownHosts";
    return security;
}
