// SHA-256 over OpenSSL's EVP interface. Files are named by it in the content
// pool, and the manifest's end line carries it, so a player never takes a
// file or a manifest that arrived cut short or changed on the way.
#pragma once

#include <cstddef>
#include <string>

struct evp_md_ctx_st;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* bytes, size_t size);
    // The hash of everything added so far: 64 lower-case hex digits. Adding
    // may go on afterwards.
    std::string hex() const;
    // Forgets what was added, as if new.
    void restart();

private:
    evp_md_ctx_st* context_;
};

// The hash of `bytes` as 64 lower-case hex digits.
std::string sha256Hex(const std::string& bytes);

// Hashes the file at `path`, read in pieces of 1 MiB so that a video of
// gigabytes costs no more memory than a slide. False with `error` ("<path>:
// <reason>") when it cannot be opened or read.
bool sha256OfFile(const std::string& path, std::string& hexOut, std::string& error);
