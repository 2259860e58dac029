/*
 * Plays an FTP server out of two containers, `folders` and `files`, and logs each call as text so
 * that tests can compare the exact sequence. Operations that can be refused pass through enter
 * first, then check the current folder or the file and throw in the way a server's error reaches
 * the caller. Uploads and downloads can also break part way, keeping the bytes already moved, so
 * that a resumed transfer can be tested against what is left in `files`.
 */
#include "fake_ftp_client.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The call is logged before anything can throw, so a refused one still shows in `calls`. The hook
// runs before the lookup and may therefore add or lift a refusal for the very operation it is told
// of.
void FakeFtpClient::enter(const std::string& operation, const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(operation);
    auto refused = refuse.find(operation);
    if (refused != refuse.end()) throw std::runtime_error(refused->second);
}

void FakeFtpClient::connect() {
    enter("connect", "connect " + host + " " + username + " " + password);
    connected = true;
    cwd = "/";
}

void FakeFtpClient::changeDir(const std::string& folder) {
    enter("CWD", "CWD " + folder);
    // Folders are one level deep: the change works only from the login folder and only into a
    // known name.
    if (cwd != "/" || folders.count(folder) == 0) throw std::runtime_error("550 No such file or directory.");
    cwd = "/" + folder;
}

std::string FakeFtpClient::printWorkingDir() {
    enter("PWD", "PWD");
    // A set `pwdAnswer` wins over everything. Otherwise the login folder is put in front: with
    // "/home/u" the client sees "/home/u" after login and "/home/u/in" inside "in".
    if (!pwdAnswer.empty()) return pwdAnswer;
    if (loginFolder == "/") return cwd;
    return cwd == "/" ? loginFolder : loginFolder + cwd;
}

void FakeFtpClient::makeDir(const std::string& folder) {
    enter("MKD", "MKD " + folder);
    // The insert is tried only in the login folder, so a call from elsewhere fails without
    // creating anything.
    if (cwd != "/" || !folders.insert(folder).second) throw std::runtime_error("550 File exists.");
}

void FakeFtpClient::changeDirUp() {
    enter("CDUP", "CDUP");
    cwd = "/";
}

void FakeFtpClient::upload(const std::string& localPath, const std::string& remotePath, bool append,
                           int64_t fromByte) {
    // The command's name is also the key into `refuse`, so a test can fail appending while plain
    // storing still works, or the other way round.
    const std::string command = append ? "APPE" : "STOR";
    enter(command, command + " " + localPath + " -> " + remotePath +
                       (fromByte > 0 ? " from " + std::to_string(fromByte) : ""));
    std::ifstream in(localPath, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open " + localPath);
    std::stringstream whole;
    whole << in.rdbuf();
    // substr throws when its start lies past the end, so the start is capped at the size; an
    // upload from beyond the end then sends nothing.
    std::stringstream content(whole.str().substr(std::min<size_t>(static_cast<size_t>(fromByte), whole.str().size())));
    if (cwd != "/" || folders.count(remotePath.substr(0, remotePath.find('/'))) == 0) {
        throw std::runtime_error("550 No such file or directory.");
    }
    // The lookup creates a missing file as empty, so appending to a name not there yet starts a
    // new one.
    std::string& remote = files[remotePath];
    if (!append) remote.clear();
    if (breakNextUpload) {
        // The flag is cleared before the throw, so a retry goes through. Half is taken of what was
        // to be sent, not of the whole file: 10 bytes from byte 4 leave 6, of which 3 are stored.
        breakNextUpload = false;
        remote += content.str().substr(0, content.str().size() / 2);
        throw FtpTransferBroken("Connection reset by peer");
    }
    remote += content.str();
}

void FakeFtpClient::download(const std::string& remotePath, int64_t fromByte, int64_t maxBytesPerSecond,
                             const std::function<bool(const char* data, size_t size)>& sink) {
    enter("RETR", "RETR " + remotePath + " from " + std::to_string(fromByte) +
                      (maxBytesPerSecond > 0 ? " at " + std::to_string(maxBytesPerSecond) : ""));
    auto file = files.find(remotePath);
    if (file == files.end()) throw std::runtime_error("FTP Exception: RETR command failed: 550 No such file.");
    const std::string& content = file->second;
    // A start exactly at the end is allowed: the loop then does not run and the sink is not
    // called.
    if (fromByte > static_cast<int64_t>(content.size())) throw std::runtime_error("FTP Exception: REST beyond the end");
    if (refuseRest && fromByte > 0) {
        throw FtpResumeRefused("FTP Exception: The server does not go on with " + remotePath +
                               " from a byte: 502 Command not implemented.");
    }
    int64_t handed = 0;
    // Read once at the start, so a hook that changes the member during this download affects only
    // a later one.
    const int64_t breakAfter = breakNextDownloadAfter;
    for (size_t at = static_cast<size_t>(fromByte); at < content.size();) {
        size_t piece = std::min<size_t>(4096, content.size() - at);
        if (breakAfter >= 0) {
            // With a break after 5000 bytes the pieces are 4096 and 904, and the next round
            // throws. A file that ends at or before that point finishes normally and leaves the
            // break armed for a later download.
            if (handed == breakAfter) {
                breakNextDownloadAfter = -1;
                throw std::runtime_error("FTP Exception: Data transfer failed: cut");
            }
            piece = std::min<size_t>(piece, static_cast<size_t>(breakAfter - handed));
        }
        if (!sink(content.data() + at, piece)) throw std::runtime_error("FTP Exception: the fetch was stopped");
        at += piece;
        handed += static_cast<int64_t>(piece);
        if (onDownloadPiece) onDownloadPiece(handed);
    }
}

int64_t FakeFtpClient::remoteSize(const std::string& remotePath) {
    enter("SIZE", "SIZE " + remotePath);
    auto file = files.find(remotePath);
    // A missing file gives -1, which keeps it apart from an empty one with 0.
    return file == files.end() ? -1 : static_cast<int64_t>(file->second.size());
}

void FakeFtpClient::rename(const std::string& from, const std::string& to) {
    enter("RNFR", "RNFR " + from + " RNTO " + to);
    auto file = files.find(from);
    if (cwd != "/" || file == files.end()) throw std::runtime_error("550 No such file or directory.");
    // The content is taken out before the old entry goes, so renaming a file to its own name keeps
    // it; an existing target is overwritten.
    std::string content = std::move(file->second);
    files.erase(file);
    files[to] = std::move(content);
}

void FakeFtpClient::abort() { calls.push_back("ABOR"); }

void FakeFtpClient::disconnect() {
    calls.push_back("QUIT");
    connected = false;
}
