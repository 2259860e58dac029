// The libcurl side of the transfer client: how a request is prepared, driven
// and ended, the callbacks that libcurl calls, and the record of the commands
// and replies that the failure texts quote.
#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "player/ftp_client/curl_handles.h"
#include "player/ftp_client/curl_transfer_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// libcurl counts the reply limit in whole seconds.
long wholeSeconds(std::chrono::milliseconds limit) {
    return std::max<long>(1, static_cast<long>((limit.count() + 999) / 1000));
}

std::string withoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

// Each part of a path escaped for a URL, the slashes kept.
std::string escapedPath(CURL* easy, const std::string& path) {
    std::string out;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        char* escaped = curl_easy_escape(easy, part.c_str(), static_cast<int>(part.size()));
        if (escaped == nullptr) throw std::runtime_error("Out of memory");
        out += escaped;
        curl_free(escaped);
        if (slash == std::string::npos) return out;
        out += '/';
        start = slash + 1;
    }
}

// Ends the sending side of an FTPS data connection and reads what the server
// still sends until it closes its side, within `limit`. Under TLS 1.3 the
// server sends its session tickets after the handshake; an upload never reads
// them, and a socket closed with unread bytes is reset rather than closed. The
// reset throws away the end of the file before the server has read it ("426
// Failure reading network stream"), and the server forgets the session.
void closeGently(int fd, std::chrono::milliseconds limit) {
    if (::shutdown(fd, SHUT_WR) != 0) return;
    const auto end = Clock::now() + limit;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return;
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
    }
}

void initialiseLibrary() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) throw std::runtime_error("libcurl cannot start");
}

}  // namespace

int CurlCallbacks::debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto& c = *static_cast<CurlTransferClient*>(self);
    if (c.current_.protocol == TransferProtocol::Sftp) return 0;
    const std::string text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = withoutLineEnd(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            // The password is kept out of the record, which failure texts quote.
            if (line.rfind("PASS ", 0) == 0) line = "PASS";
            if (!line.empty()) c.transcript_.push_back({line, ""});
            if (end == std::string::npos) break;
            start = end + 1;
        }
    } else if (type == CURLINFO_HEADER_IN) {
        if (c.transcript_.empty()) c.transcript_.push_back({"", ""});
        std::string& reply = c.transcript_.back().reply;
        if (!reply.empty()) reply += '\n';
        reply += withoutLineEnd(text);
    }
    return 0;
}

size_t CurlCallbacks::read(char* buffer, size_t size, size_t count, void* self) {
    auto& c = *static_cast<CurlTransferClient*>(self);
    if (c.aborted_) return CURL_READFUNC_ABORT;
    ++c.sourceCalls_;
    c.lastRead_ = Clock::now();
    size_t got = std::fread(buffer, 1, size * count, c.source_);
    if (got == 0) {
        if (std::ferror(c.source_)) return CURL_READFUNC_ABORT;
        c.sourceDone_ = true;
    }
    return got;
}

size_t CurlCallbacks::discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t CurlCallbacks::write(char* data, size_t size, size_t count, void* self) {
    auto& c = *static_cast<CurlTransferClient*>(self);
    if (c.aborted_) return 0;
    ++c.sourceCalls_;
    c.lastRead_ = Clock::now();
    if (!(*c.sink_)(data, size * count)) {
        c.sinkRefused_ = true;
        return 0;
    }
    return size * count;
}

curl_socket_t CurlCallbacks::openSocket(void* self, curlsocktype, curl_sockaddr* address) {
    auto& c = *static_cast<CurlTransferClient*>(self);
    int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    std::lock_guard<std::mutex> guard(c.socketsMutex_);
    c.sockets_.insert(fd);
    return fd;
}

int CurlCallbacks::closeSocket(void* self, curl_socket_t fd) {
    auto& c = *static_cast<CurlTransferClient*>(self);
    {
        // Forgotten before it is closed, so that a shutdown never reaches
        // a number the system has handed out again.
        std::lock_guard<std::mutex> guard(c.socketsMutex_);
        c.sockets_.erase(fd);
    }
    if (c.current_.protocol == TransferProtocol::Ftps && !c.aborted_ && !c.isControlConnection(fd)) {
        closeGently(fd, c.limits_.closing);
    }
    return ::close(fd);
}

// A server seen for the first time has its key recorded; one whose key
// differs from the recorded one is refused.
int CurlCallbacks::hostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* self) {
    static_cast<CurlTransferClient*>(self)->hostKeyMatch_ = match;
    switch (match) {
        case CURLKHMATCH_OK: return CURLKHSTAT_FINE;
        case CURLKHMATCH_MISSING: return CURLKHSTAT_FINE_ADD_TO_FILE;
        default: return CURLKHSTAT_REJECT;
    }
}

void CurlTransferClient::ControlLock::lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    released_.wait(guard, [this] { return !held_; });
    held_ = true;
}

void CurlTransferClient::ControlLock::unlock() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
    }
    released_.notify_one();
}

bool CurlTransferClient::ControlLock::try_lock_for(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!released_.wait_for(guard, limit, [this] { return !held_; })) return false;
    held_ = true;
    return true;
}

CurlTransferClient::CurlTransferClient() : CurlTransferClient(Limits{}) {}

CurlTransferClient::CurlTransferClient(const Limits& limits, std::function<Security()> securityOf)
    : limits_(limits), securityOf_(std::move(securityOf)) {
    initialiseLibrary();
}

CurlTransferClient::~CurlTransferClient() { disconnect(); }

std::string CurlTransferClient::url(const std::string& path) const {
    const bool sftp = current_.protocol == TransferProtocol::Sftp;
    uint16_t port = limits_.port != 0 ? limits_.port : (sftp ? 22 : 21);
    // SFTP paths start in the login (home) folder, as FTP paths do.
    return std::string(sftp ? "sftp://" : "ftp://") + host + ":" + std::to_string(port) + (sftp ? "/~/" : "/") +
           escapedPath(easyOf(easy_), path);
}

// Caller holds control_. Every request starts from the same options, so that
// the connection is taken again and nothing of the last request lingers.
void CurlTransferClient::prepare(const std::string& path) {
    CURL* e = easyOf(easy_);
    curl_easy_reset(e);
    transcript_.clear();
    errorText_[0] = '\0';
    hostKeyMatch_ = -1;
    source_ = nullptr;
    sourceDone_ = false;
    sourceCalls_ = 0;
    sink_ = nullptr;
    sinkRefused_ = false;

    curl_easy_setopt(e, CURLOPT_URL, url(path).c_str());
    curl_easy_setopt(e, CURLOPT_USERNAME, username.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>((limits_.connect + 4 * limits_.reply).count()));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, wholeSeconds(limits_.reply));
    curl_easy_setopt(e, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(limits_.reply.count()));
    // The commands and replies are read from the debug stream; nothing of it
    // is printed.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, CurlCallbacks::debug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, CurlCallbacks::discard);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, CurlCallbacks::openSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, CurlCallbacks::closeSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);

    switch (current_.protocol) {
        case TransferProtocol::Ftp:
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
            // Active data connections from the control connection's address,
            // as the player has always made them.
            curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
            curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
            break;
        case TransferProtocol::Ftps:
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
            // TLS on the control and every data connection, or no run: a
            // server that refuses it fails the request, never falls back.
            curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(e, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!current_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, current_.caFile.c_str());
            // Passive: libcurl 7.88 sends an active FTPS upload in clear
            // (fixed in 8.0), and no NAT can read an encrypted PORT anyway.
            curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
            break;
        case TransferProtocol::Sftp:
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "sftp");
            curl_easy_setopt(e, CURLOPT_SSH_AUTH_TYPES,
                             static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
            if (!current_.hostKeySha256.empty()) {
                curl_easy_setopt(e, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, current_.hostKeySha256.c_str());
            } else {
                curl_easy_setopt(e, CURLOPT_SSH_KNOWNHOSTS, current_.knownHostsFile.c_str());
                curl_easy_setopt(e, CURLOPT_SSH_KEYFUNCTION, CurlCallbacks::hostKey);
                curl_easy_setopt(e, CURLOPT_SSH_KEYDATA, this);
            }
            break;
    }
}

// Caller holds control_. Drives the request to its end, or stops it when
// another thread aborts or the upload stalls.
CurlTransferClient::Outcome CurlTransferClient::run() {
    CURLM* m = multiOf(multi_);
    CURL* e = easyOf(easy_);
    Outcome outcome;
    outcome.code = CURLE_OK;
    if (curl_multi_add_handle(m, e) != CURLM_OK) {
        outcome.code = CURLE_FAILED_INIT;
        return outcome;
    }
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            outcome.code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m, &left)) {
            if (message->msg == CURLMSG_DONE) {
                outcome.code = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (aborted_) {
            outcome.stop = Stop::Aborted;
            break;
        }
        if (sourceCalls_ > 0 && !sourceDone_ && Clock::now() - lastRead_ > limits_.transfer) {
            outcome.stop = Stop::Stalled;
            break;
        }
        curl_multi_poll(m, nullptr, 0, 100, nullptr);
    }
    if (outcome.stop == Stop::Aborted) sendAbortCommand();
    // Removed midway, the request closes its connection: the next request
    // logs in again rather than talk to a server in an unknown state.
    curl_multi_remove_handle(m, e);
    return outcome;
}

// An upload the server is reading is ended with ABOR, as a plain FTP client
// always has; one the server never accepted, or over TLS, just loses its
// connection.
void CurlTransferClient::sendAbortCommand() {
    if (current_.protocol != TransferProtocol::Ftp) return;
    const Exchange* upload = exchangeFor("APPE ");
    if (upload == nullptr) upload = exchangeFor("STOR ");
    if (upload == nullptr || upload->reply.empty() || upload->reply[0] != '1') return;
    std::lock_guard<std::mutex> guard(socketsMutex_);
    for (int fd : sockets_) {
        if (!isControlConnection(fd)) continue;
        static const char kAbort[] = "ABOR\r\n";
        [[maybe_unused]] ssize_t sent = ::send(fd, kAbort, sizeof kAbort - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        return;
    }
}

// The control connection is the one to the server's port; a data
// connection goes to or comes from another.
bool CurlTransferClient::isControlConnection(int fd) const {
    const uint16_t port = limits_.port != 0 ? limits_.port : 21;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET) return false;
    return ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port) == port;
}

const CurlTransferClient::Exchange* CurlTransferClient::exchangeFor(const std::string& commandStart) const {
    for (auto it = transcript_.rbegin(); it != transcript_.rend(); ++it) {
        if (it->command.compare(0, commandStart.size(), commandStart) == 0) return &*it;
    }
    return nullptr;
}

// Caller holds control_.
void CurlTransferClient::closeSession() {
    void* multi = nullptr;
    {
        std::lock_guard<std::mutex> guard(wakeMutex_);
        multi = multi_;
        multi_ = nullptr;
    }
    // The cached connection goes with the handles; libcurl sends QUIT.
    if (easy_ != nullptr) curl_easy_cleanup(easyOf(easy_));
    easy_ = nullptr;
    if (multi != nullptr) curl_multi_cleanup(multiOf(multi));
    sftpFolder_.clear();
}

void CurlTransferClient::interruptSockets() {
    std::lock_guard<std::mutex> guard(socketsMutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
}
