/*
 * Feeds bytes into an OpenSSL digest context and turns the result into hex text. Sha256 owns that
 * context from constructor to destructor, so it cannot be copied. sha256Hex hashes a string in one
 * step; sha256OfFile adds a file piece by piece and asks for the hash at its end.
 */
#include "common/sha256.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

#include "common/durable_file.h"

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::add(const void* bytes, size_t size) { EVP_DigestUpdate(context_, bytes, size); }

void Sha256::restart() {
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

std::string Sha256::hex() const {
    // Finishing consumes a context, so a copy is finished and this one can
    // take more bytes.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context_) != 1 ||
        EVP_DigestFinal_ex(copy.get(), digest, &length) != 1) {
        // A missing copy or a failed step throws, so no caller gets a partial hash.
        throw std::bad_alloc();
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0x3A gives "3a".
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xF];
    }
    return text;
}

std::string sha256Hex(const std::string& bytes) {
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hex();
}

bool sha256OfFile(const std::string& path, std::string& hexOut, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(path);
        return false;
    }
    Sha256 hash;
    std::vector<char> piece(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        // A read cut off by a signal took nothing from the file, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errnoText(path);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        hash.add(piece.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    // Set only here, so a failure leaves hexOut as the caller had it.
    hexOut = hash.hex();
    return true;
}
