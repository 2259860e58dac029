#include "transfer/poco_ftp_client.h"

#include <Poco/Exception.h>
#include <Poco/Net/DialogSocket.h>
#include <Poco/Net/FTPClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <sys/socket.h>

namespace {

using Poco::Net::StreamSocket;

Poco::Timespan timespan(std::chrono::milliseconds limit) {
    return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(limit.count()) * 1000);
}

std::string seconds(std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

// Poco's texts, except that a time limit that ran out says which one.
std::string describe(const Poco::Exception& e, const char* waitedFor, std::chrono::milliseconds limit) {
    if (dynamic_cast<const Poco::TimeoutException*>(&e) != nullptr) {
        return std::string("Timeout: no ") + waitedFor + " within " + seconds(limit) + " s";
    }
    return e.displayText();
}

void sendAll(StreamSocket& socket, const char* bytes, std::streamsize length) {
    while (length > 0) {
        int sent = 0;
        try {
            // A peer that has gone must fail the send, not raise SIGPIPE.
            sent = socket.sendBytes(bytes, static_cast<int>(length), MSG_NOSIGNAL);
        } catch (const Poco::IOException& e) {
            // Poco reports the send time limit as a send that would block.
            if (e.code() == EAGAIN || e.code() == EWOULDBLOCK) throw Poco::TimeoutException();
            throw;
        }
        if (sent <= 0) throw Poco::Net::ConnectionResetException("The data connection was closed");
        bytes += sent;
        length -= sent;
    }
}

}  // namespace

// Poco 1.11 offers no append upload, and its constructor reads the greeting
// under a fixed 30 s limit; the protected parts of the session give both.
class PocoFtpClient::Session : public Poco::Net::FTPClientSession {
public:
    explicit Session(const StreamSocket& socket) : FTPClientSession(socket, false) {}

    ~Session() override { dropControl(); }

    void readGreeting() {
        std::string response;
        int status = _pControlSocket->receiveStatusMessage(response);
        if (!isPositiveCompletion(status)) throw Poco::Net::FTPException("Cannot login to server", response, status);
    }

    // Active mode: announces a listening socket, sends the command and takes
    // the data connection the server opens. The wait for it is sliced so that
    // an abort from another thread ends it.
    StreamSocket beginUpload(const std::string& command, const std::string& path, const std::atomic<bool>& aborted,
                             std::chrono::milliseconds limit) {
        Poco::Net::ServerSocket listener(Poco::Net::SocketAddress(_pControlSocket->address().host(), 0));
        sendPortCommand(listener.address());
        std::string response;
        int status = sendCommand(command, path, response);
        if (!isPositivePreliminary(status)) throw Poco::Net::FTPException(command + " command failed", response, status);
        const auto slice = std::chrono::milliseconds(100);
        for (auto waited = std::chrono::milliseconds(0); waited < limit && !aborted; waited += slice) {
            if (listener.poll(timespan(slice), Poco::Net::Socket::SELECT_READ)) return listener.acceptConnection();
        }
        throw Poco::Net::FTPException("The server has not initiated a data connection");
    }

    // SIZE answers in bytes only in the binary type; the text type, which the
    // uploads use, is set again afterwards, also when the server had no file.
    int64_t sizeOf(const std::string& path) {
        setFileType(TYPE_BINARY);
        std::string response;
        const int status = sendCommand("SIZE", path, response);
        setFileType(TYPE_TEXT);
        if (status == 550) return -1;
        if (status != 213) throw Poco::Net::FTPException("Cannot get the size of " + path, response, status);
        // "213 <bytes>"
        const size_t digits = response.find_first_of("0123456789", 3);
        if (digits == std::string::npos) throw Poco::Net::FTPException("Cannot get the size of " + path, response, status);
        return std::stoll(response.substr(digits));
    }

    // The server's verdict on the upload, once the data connection is closed.
    void endUpload() {
        std::string response;
        int status = _pControlSocket->receiveStatusMessage(response);
        if (!isPositiveCompletion(status)) throw Poco::Net::FTPException("Data transfer failed", response, status);
    }

    // close() keeps the socket when its QUIT fails; this frees it regardless.
    void dropControl() {
        if (_pControlSocket == nullptr) return;
        try {
            _pControlSocket->close();
        } catch (...) {
        }
        delete _pControlSocket;
        _pControlSocket = nullptr;
    }
};

void PocoFtpClient::ControlLock::lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    released_.wait(guard, [this] { return !held_; });
    held_ = true;
}

void PocoFtpClient::ControlLock::unlock() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
    }
    released_.notify_one();
}

bool PocoFtpClient::ControlLock::try_lock_for(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!released_.wait_for(guard, limit, [this] { return !held_; })) return false;
    held_ = true;
    return true;
}

PocoFtpClient::PocoFtpClient() : PocoFtpClient(Limits{}) {}

PocoFtpClient::PocoFtpClient(const Limits& limits) : limits_(limits) {
    // Poco writes the control connection without MSG_NOSIGNAL: a server that
    // vanished must fail that write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

PocoFtpClient::~PocoFtpClient() { disconnect(); }

void PocoFtpClient::setSocket(int& field, int fd) {
    std::lock_guard<std::mutex> guard(socketsMutex_);
    field = fd;
}

void PocoFtpClient::interruptSockets() {
    std::lock_guard<std::mutex> guard(socketsMutex_);
    if (controlFd_ >= 0) ::shutdown(controlFd_, SHUT_RDWR);
    if (dataFd_ >= 0) ::shutdown(dataFd_, SHUT_RDWR);
}

// Caller holds control_.
void PocoFtpClient::closeSession() {
    if (!session_) return;
    setSocket(controlFd_, -1);
    try {
        session_->setTimeout(timespan(limits_.closing));
        session_->close();
    } catch (...) {
        // The connection goes away all the same.
    }
    session_.reset();
}

template <typename Call>
void PocoFtpClient::onSession(Call call) {
    std::lock_guard<ControlLock> lock(control_);
    if (!session_) throw std::runtime_error("Not connected");
    try {
        call(*session_);
    } catch (const Poco::Exception& e) {
        throw std::runtime_error(describe(e, "answer from the server", limits_.reply));
    }
}

void PocoFtpClient::connect() {
    std::lock_guard<ControlLock> lock(control_);
    closeSession();
    aborted_ = false;
    StreamSocket socket(Poco::Net::SocketAddress::IPv4);
    try {
        socket.connect(Poco::Net::SocketAddress(Poco::Net::SocketAddress::IPv4, host, limits_.port),
                       timespan(limits_.connect));
    } catch (const Poco::Exception& e) {
        throw std::runtime_error(describe(e, "connection to the server", limits_.connect));
    }
    try {
        socket.setSendTimeout(timespan(limits_.reply));
        session_ = std::make_unique<Session>(socket);
        setSocket(controlFd_, socket.impl()->sockfd());
        session_->setTimeout(timespan(limits_.reply));
        session_->readGreeting();
        session_->setPassive(false);
        session_->login(username, password);
        session_->setFileType(Poco::Net::FTPClientSession::TYPE_TEXT);
    } catch (const Poco::Exception& e) {
        closeSession();
        throw std::runtime_error(describe(e, "answer from the server", limits_.reply));
    }
}

void PocoFtpClient::changeDir(const std::string& folder) {
    onSession([&](Session& s) { s.setWorkingDirectory(folder); });
}

std::string PocoFtpClient::printWorkingDir() {
    std::string path;
    onSession([&](Session& s) { path = s.getWorkingDirectory(); });
    return path;
}

void PocoFtpClient::makeDir(const std::string& folder) {
    onSession([&](Session& s) { s.createDirectory(folder); });
}

void PocoFtpClient::changeDirUp() {
    onSession([](Session& s) { s.cdup(); });
}

void PocoFtpClient::upload(const std::string& localPath, const std::string& remotePath, bool append,
                           int64_t fromByte) {
    // Opened first, so that a missing copy never leaves an empty remote file.
    std::ifstream file(localPath, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot open local file " + localPath);
    if (fromByte > 0 && !file.seekg(fromByte)) throw std::runtime_error("Cannot read local file " + localPath);

    StreamSocket data;
    onSession([&](Session& s) { data = s.beginUpload(append ? "APPE" : "STOR", remotePath, aborted_, limits_.reply); });

    // From here on the server may hold part of the file.
    std::string failure;
    try {
        setSocket(dataFd_, data.impl()->sockfd());
        if (aborted_) throw FtpTransferBroken("Upload aborted");
        data.setSendTimeout(timespan(limits_.transfer));
        // The copies already end their lines in CR LF, the text type's form
        // on the wire, so they go out unchanged.
        char buffer[65536];
        while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
            sendAll(data, buffer, file.gcount());
            if (aborted_) throw FtpTransferBroken("Upload aborted");
        }
        if (file.bad()) throw FtpTransferBroken("Cannot read local file " + localPath);
        setSocket(dataFd_, -1);
        data.close();

        std::lock_guard<ControlLock> lock(control_);
        if (aborted_) throw FtpTransferBroken("Upload aborted");
        if (!session_) throw FtpTransferBroken("Not connected");
        session_->endUpload();
        return;
    } catch (const FtpTransferBroken& e) {
        failure = e.what();
    } catch (const Poco::TimeoutException& e) {
        failure = describe(e, "progress of the upload", limits_.transfer);
    } catch (const Poco::Exception& e) {
        failure = e.displayText();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    setSocket(dataFd_, -1);
    throw FtpTransferBroken(failure);
}

int64_t PocoFtpClient::remoteSize(const std::string& remotePath) {
    int64_t size = -1;
    onSession([&](Session& s) { size = s.sizeOf(remotePath); });
    return size;
}

void PocoFtpClient::rename(const std::string& from, const std::string& to) {
    onSession([&](Session& s) { s.rename(from, to); });
}

void PocoFtpClient::abort() {
    aborted_ = true;
    std::unique_lock<ControlLock> lock(control_, std::defer_lock);
    if (lock.try_lock_for(limits_.closing) && session_) {
        try {
            session_->setTimeout(timespan(limits_.closing));
            session_->abort();
        } catch (...) {
            // "225 No transfer to abort" and a silent server end here alike.
        }
    }
    // Whatever the server made of ABOR, the upload must stop sending.
    std::lock_guard<std::mutex> guard(socketsMutex_);
    if (dataFd_ >= 0) ::shutdown(dataFd_, SHUT_RDWR);
    if (!lock.owns_lock() && controlFd_ >= 0) ::shutdown(controlFd_, SHUT_RDWR);
}

void PocoFtpClient::disconnect() {
    std::unique_lock<ControlLock> lock(control_, std::defer_lock);
    if (!lock.try_lock_for(limits_.closing)) {
        interruptSockets();
        // The holder's call fails at once and closes nothing; if it still
        // holds on, the next connect closes the session.
        if (!lock.try_lock_for(limits_.closing)) return;
    }
    closeSession();
}
