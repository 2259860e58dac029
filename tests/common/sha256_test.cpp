/*
 * Checks SHA-256 hex digests against known values by three routes: a string in one call, a running
 * hash fed in pieces, and a file on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/sha256.h"

TEST(Sha256, KnownVectors) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The publish tool reads the hash while it still copies, then goes on.
TEST(Sha256, PiecesAddUpAndTheHashCanBeReadOnTheWay) {
    Sha256 hash;
    hash.add("a", 1);
    // Reading the digest must leave the running state intact, or adding "bc" next would not end at
    // the digest of "abc".
    EXPECT_EQ(hash.hex(), "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
    hash.add("bc", 2);
    EXPECT_EQ(hash.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, FileOfSeveralPiecesAndAMissingFile) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sha256_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "video.mp4").string();
    // 3145733 bytes leave 5 over after the last full 64-byte block. The unnamed stream closes at
    // the end of this statement, so the data is on file before it is hashed.
    std::ofstream(path, std::ios::binary) << std::string(3 * 1024 * 1024 + 5, 'a');

    std::string hex, error;
    ASSERT_TRUE(sha256OfFile(path, hex, error)) << error;
    EXPECT_EQ(hex, "aff2c7498aae939dfb2fb1dc6c0c83fa3708b069428e51338801af7f5dc2bf0f");

    EXPECT_FALSE(sha256OfFile(path + ".gone", hex, error));
    EXPECT_EQ(error, path + ".gone: No such file or directory");
    std::filesystem::remove_all(folder);
}
