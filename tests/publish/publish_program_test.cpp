// The publish tool as the head office runs it: a source folder laid out like
// a player's program folder, in the case the operator typed, published into
// the folder the FTP server serves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/content_manifest.h"
#include "common/sha256.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a missing
// manifest shows up as a failed comparison and not as an exception.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent folders first, so a test can name a path in a folder that does not exist yet.
// An existing file is truncated and rewritten in place, and the temporary stream closes at the end
// of the statement, so the bytes are there for the next run of the tool.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The newlines are dropped, so a last line reads the same with or without one. Empty text gives an
// empty vector.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives each test its own temporary folder with a filled source. The content folder is only a path
// here: unless a test writes into it first, the first publish has to create it.
class PublishTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in the string itself, which is why it gets the writable
        // data() and why source and content are built only after it.
        folder = (fs::temp_directory_path() / "tovashel-publish-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        source = folder + "/source";
        content = folder + "/content";
        // The folders and a list in other cases than the manifest's, a
        // subfolder, and what a program folder holds besides its content.
        writeFile(source + "/slides/a.jpg", "abc");
        // An empty file must be published like the others, with size 0 and the hash of no bytes.
        writeFile(source + "/slides/sub/b.jpg", "");
        writeFile(source + "/VIDEOS/v.mp4", "xyz");
        // With this file the content is 3 + 0 + 3 + 2 = 8 bytes in 4 files, the numbers the tests
        // expect in the tool's output. Its text matches no slide's name, which brings one of the
        // expected warnings.
        writeFile(source + "/tovashel.SSL", "x\n");
        writeFile(source + "/notes.txt", "n");
        writeFile(source + "/Logs/Tovashel.Log", "log");
        // The link has a slide's extension and leads out of the source, so a tool that followed
        // links would publish the target's bytes.
        fs::create_symlink("/etc/passwd", source + "/slides/link.jpg");
    }
    void TearDown() override { fs::remove_all(folder); }

    ToolRun publish(const std::vector<std::string>& arguments) {
        return runTool(TOVASHEL_PUBLISH_BINARY, arguments, folder);
    }

    // The pool's files by name, each with its inode and modification time;
    // every pool file must hold the bytes its name is the hash of.
    std::map<std::string, std::pair<ino_t, timespec>> pool() {
        std::map<std::string, std::pair<ino_t, timespec>> files;
        // Before the first publish there is no pool, and an empty map stands for that.
        if (!fs::exists(content + "/pool")) return files;
        for (const auto& entry : fs::directory_iterator(content + "/pool")) {
            const std::string name = entry.path().filename().string();
            std::string hash, error;
            // These are EXPECTs, so one bad file fails the calling test while the rest are still
            // looked at. A test that puts a file with another kind of name into the pool cannot
            // use this helper, because the name would not equal the hash.
            EXPECT_TRUE(sha256OfFile(entry.path().string(), hash, error)) << error;
            EXPECT_EQ(hash, name);
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            // The mask drops the file type bits and keeps the permissions with the setuid, setgid
            // and sticky bits. 0644 lets a server running as another user read the file.
            EXPECT_EQ(info.st_mode & 07777, 0644u) << name;
            // A file replaced under the same name gets another inode, and one rewritten in place
            // gets another modification time, so the pair shows both ways of writing a file again.
            files[name] = {info.st_ino, info.st_mtim};
        }
        return files;
    }

    std::string manifest() { return readFile(content + "/Tovashel-Content.txt"); }

    std::string folder, source, content;
};

// Equal sizes, and each name of a found in b, mean the two maps hold the same names. The times are
// compared field by field because timespec has no operator==, and down to the nanosecond because
// two runs can fall into one second.
bool same(const std::map<std::string, std::pair<ino_t, timespec>>& a,
          const std::map<std::string, std::pair<ino_t, timespec>>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [name, file] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second.first != file.first || other->second.second.tv_sec != file.second.tv_sec ||
            other->second.second.tv_nsec != file.second.tv_nsec) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST_F(PublishTest, ManifestNamesTheSourceFilesInThePlayersSpelling) {
    const ToolRun run = publish({source, content, "--version", "spring 2027"});
    // What is left out and what is warned of goes to stderr but does not fail the run: without
    // --strict the exit code stays 0.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "published version spring 2027: 4 files, 4 new in the pool (8 bytes)\n");
    EXPECT_EQ(run.err,
              "tovashel-publish: left out: Logs\n"
              "tovashel-publish: left out: notes.txt\n"
              "tovashel-publish: left out: slides/link.jpg (a link)\n"
              "tovashel-publish: warning: AltSlides/ is empty: a site whose show reads it refuses this version\n"
              "tovashel-publish: warning: AltVideos/ is empty: a site whose show reads it refuses this version\n"
              "tovashel-publish: warning: Tovashel.ssl names no file of Slides/: a site that plays by it refuses this "
              "version\n");
    // The source's slides, VIDEOS and tovashel.SSL come out as Slides, Videos and Tovashel.ssl,
    // while the names below the folders stay as they are. A file's line is its size, the hash that
    // names its pool file, and its path; the lines are in order of path, and the last one repeats
    // the number of files.
    EXPECT_EQ(manifest(),
              "Tovashel-Content 1\n"
              "version spring 2027\n"
              "3 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad Slides/a.jpg\n"
              "0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 Slides/sub/b.jpg\n"
              "2 73cb3858a687a8494ca3323053016282f3dad39d42cf62ca4e79dda2aac7d9ac Tovashel.ssl\n"
              "3 3608bca1e44ea6c4d268eb6db02260269892c0b42b86bbf1e77a6fa16c3c9282 Videos/v.mp4\n"
              "end 4 fceea82c6fa7be4b7504a66e4ddc3f486847243150265bba121836d21d0b7989\n");
    struct stat info {};
    ::stat((content + "/Tovashel-Content.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Four files with four different contents make four pool files. Two files with the same bytes
    // would share one, since the name is the hash.
    EXPECT_EQ(pool().size(), 4u);
    EXPECT_EQ(readFile(content + "/pool/73cb3858a687a8494ca3323053016282f3dad39d42cf62ca4e79dda2aac7d9ac"), "x\n");

    // The text also has to pass the shared reader, so that the writer and the reader of the format
    // cannot drift apart unnoticed.
    const ManifestReading reading = readManifest(manifest());
    EXPECT_TRUE(reading.ok) << reading.reason;
    EXPECT_EQ(reading.version, "spring 2027");
}

TEST_F(PublishTest, PublishingAgainWritesOnlyWhatChanged) {
    ASSERT_EQ(publish({source, content, "--version", "v1"}).exitCode, 0);
    const auto first = pool();
    const std::vector<std::string> v1 = linesOf(manifest());

    const ToolRun again = publish({source, content, "--version", "v2"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "published version v2: 4 files, 0 new in the pool (0 bytes)\n");
    // Same inodes and times: the second run left the pool files alone instead of writing equal
    // bytes over them.
    EXPECT_TRUE(same(pool(), first));
    const std::vector<std::string> v2 = linesOf(manifest());
    // An ASSERT, because the loop below indexes both vectors with the one size.
    ASSERT_EQ(v2.size(), v1.size());
    for (size_t i = 0; i < v1.size(); ++i) {
        // Index 1 is the version line and the last index the closing line; the header and the file
        // lines between must not change.
        if (i == 1) {
            EXPECT_EQ(v2[i], "version v2");
        } else if (i + 1 == v1.size()) {
            // The files are the same and only the version differs, so this difference shows that
            // the closing hash depends on the version line too.
            EXPECT_NE(v2[i], v1[i]);
        } else {
            EXPECT_EQ(v2[i], v1[i]);
        }
    }

    // A changed file is a new pool file; the old one stays for the players
    // that still show the version before.
    writeFile(source + "/slides/a.jpg", "abcd");
    const ToolRun changed = publish({source, content, "--version", "v3"});
    EXPECT_EQ(changed.out, "published version v3: 4 files, 1 new in the pool (4 bytes)\n");
    // The 4 pool files of before plus the one for "abcd"; the one for "abc" is no longer in the
    // manifest but is still there.
    EXPECT_EQ(pool().size(), 5u);
    // The leading newline ties the match to the start of a line, so the 4 cannot be the last digit
    // of a longer size such as 14.
    EXPECT_NE(manifest().find("\n4 88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589 Slides/a.jpg\n"),
              std::string::npos);
}

TEST_F(PublishTest, TheVersionIsTheTimeInUtcWhenNoneIsGiven) {
    // Builds the time in the form the tool is expected to use: fixed width, from year down to
    // second, so comparing strings compares times.
    const auto utcNow = [] {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return std::string(text);
    };
    const std::string before = utcNow();
    ASSERT_EQ(publish({source, content}).exitCode, 0);
    const std::string after = utcNow();
    const std::string version = readManifest(manifest()).version;
    // The form sorts as the time does.
    EXPECT_EQ(version.size(), before.size());
    // The run lies between the two clock readings. Equality has to be allowed because the form has
    // whole seconds and a quick run can start and end in the same one.
    EXPECT_LE(before, version);
    EXPECT_GE(after, version);
}

// A run that fails leaves the players' manifest and the pool as they were.
TEST_F(PublishTest, FailuresLeaveThePublishedVersion) {
    ASSERT_EQ(publish({source, content, "--version", "v1"}).exitCode, 0);
    const std::string published = manifest();
    const auto pooled = pool();
    // One folder for each refusal: "empty" holds nothing but a file that is left out, and "twice"
    // has two folders that differ only in case and would become one. The plain file serves both as
    // a source and as the parent of a content folder.
    writeFile(folder + "/empty/notes.txt", "n");
    writeFile(folder + "/twice/Slides/a.jpg", "a");
    writeFile(folder + "/twice/slides/b.jpg", "b");
    writeFile(folder + "/plain-file", "");
    // The exit code tells a wrong command line (2) from a run that could not be done (1); err is
    // the whole of stderr, not a part of it.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    };
    const std::string usage =
        "usage: tovashel-publish SOURCE_FOLDER CONTENT_FOLDER [--version TEXT] [--strict]\n"
        "       tovashel-publish --check CONTENT_FOLDER\n";
    // 101 bytes is the shortest version over the limit of 100. In the last case the source is good
    // and is read through, so the lines on what was left out come before the error about the
    // content folder.
    for (const Case& c : {
             Case{{}, 2, usage},
             Case{{source}, 2, usage},
             Case{{source, content, "extra"}, 2, usage},
             Case{{source, content, "--version"}, 2, usage},
             Case{{source, content, "--force"}, 2, usage},
             Case{{source, content, "--version", ""}, 2, "tovashel-publish: version: empty\n"},
             Case{{source, content, "--version", "a\tb"}, 2, "tovashel-publish: version: a control character\n"},
             Case{{source, content, "--version", std::string(101, 'v')}, 2, "tovashel-publish: version: longer than 100 bytes\n"},
             Case{{folder + "/missing", content}, 1, "tovashel-publish: " + folder + "/missing: No such file or directory\n"},
             Case{{folder + "/plain-file", content}, 1, "tovashel-publish: " + folder + "/plain-file: Not a directory\n"},
             Case{{folder + "/empty", content}, 1,
                  "tovashel-publish: left out: notes.txt\ntovashel-publish: nothing to publish in " + folder + "/empty\n"},
             Case{{folder + "/twice", content}, 1, "tovashel-publish: both Slides and slides would be Slides\n"},
             Case{{source, folder + "/plain-file/content"}, 1, "tovashel-publish: left out: Logs\n"
                  "tovashel-publish: left out: notes.txt\n"
                  "tovashel-publish: left out: slides/link.jpg (a link)\n"
                  "tovashel-publish: " + folder + "/plain-file/content: Not a directory\n"},
         }) {
        const ToolRun run = publish(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err, c.err);
        // Checked after each case against the one state taken at the start, so a change made by a
        // case shows at that case.
        EXPECT_EQ(manifest(), published);
        EXPECT_TRUE(same(pool(), pooled));
    }
}

// Only the tool's own temporary names are strays; anything else an
// administrator put into the pool stays.
TEST_F(PublishTest, TemporaryFilesOfACrashedRunAreRemoved) {
    // The first two names are the tool's own, one in the pool and one beside the manifest. The
    // third shares the prefix, but its tail is not hexadecimal digits, so the prefix alone must
    // not be enough to delete a file.
    writeFile(content + "/pool/.publish-0123456789abcdef", "half a video");
    writeFile(content + "/.publish-Tovashel-Content.txt", "Tovashel-Content 1\nversion");
    writeFile(content + "/pool/.publish-notours", "kept");
    ASSERT_EQ(publish({source, content, "--version", "v1"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(content + "/pool/.publish-0123456789abcdef"));
    EXPECT_FALSE(fs::exists(content + "/.publish-Tovashel-Content.txt"));
    EXPECT_EQ(readFile(content + "/pool/.publish-notours"), "kept");
}

// A video still being copied into the source while the tool reads it: what
// is published is some state of the file, and its pool file holds just that.
TEST_F(PublishTest, AFileThatChangesWhilePublishedStillMatchesItsPoolName) {
    const std::string video = source + "/VIDEOS/v.mp4";
    // 8 << 20 is 8388608 bytes. The writer's last place ends at 26 * 300000 + 300000 = 8100000, so
    // the file's size stays the same while its bytes change.
    writeFile(video, std::string(8 << 20, 'a'));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Opening for both in and out keeps the existing bytes; out alone would cut the file to
        // nothing first.
        std::fstream file(video, std::ios::in | std::ios::out | std::ios::binary);
        // Letters and places in cycles of 26 and 27, so that the file never
        // settles into one state.
        for (long n = 0; !done; ++n) {
            // At n = 27 the place is 0 again, but the letter is 'b' where n = 0 wrote 'a'.
            file.seekp(n % 27 * 300000);
            file.write(std::string(300000, static_cast<char>('a' + n % 26)).data(), 300000);
            // Hands the bytes to the system at once, so that the tool, a process of its own, can
            // see them in the middle of its reading.
            file.flush();
        }
    });
    for (int i = 0; i < 4; ++i) {
        const ToolRun run = publish({source, content, "--version", "v" + std::to_string(i)});
        // EXPECT and not ASSERT while the writer runs: an ASSERT would return from the test with
        // the thread still joinable, and its destructor would end the whole program.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const ManifestReading reading = readManifest(manifest());
        EXPECT_TRUE(reading.ok) << reading.reason;
        for (const ManifestFile& file : reading.manifest.files) {
            EXPECT_EQ(fs::file_size(content + "/pool/" + file.sha256), file.size) << file.path;
        }
    }
    // The flag must be set before join(), or the writer's loop would not end and join() would wait
    // for good.
    done = true;
    writer.join();
    pool();  // checks every pool file's bytes against its name
}

// One byte changed on the server once made every player refuse the version,
// and publishing again copied nothing: a file of the right size was kept
// unread.
TEST_F(PublishTest, DamagedPoolFileIsFoundByCheckAndWrittenAgainByTheNextPublish) {
    ASSERT_EQ(publish({source, content, "--version", "v1"}).exitCode, 0);
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string damaged = content + "/pool/" + abc;
    fs::permissions(damaged, fs::perms::owner_write, fs::perm_options::add);
    // "abd" is as long as "abc", so comparing sizes cannot find the damage; only reading the bytes
    // does.
    writeFile(damaged, "abd");

    ToolRun check = publish({"--check", content});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, "tovashel-publish: " + damaged +
                             ": damaged, does not hold the bytes its name says (Slides/a.jpg)\n");
    EXPECT_EQ(check.out, "");

    // The source has not changed, so the tool has to notice the damage in the pool itself for the
    // file to be written again.
    const ToolRun again = publish({source, content, "--version", "v2"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Searched for and not compared whole, since stderr also holds the usual lines on files left
    // out and empty folders.
    EXPECT_NE(again.err.find("tovashel-publish: " + damaged + " did not hold the bytes its name says; written again\n"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(readFile(damaged), "abc");

    check = publish({"--check", content});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "whole: version v2, 4 files, 4 pool files hashed\n");
}

TEST_F(PublishTest, CheckNamesAMissingPoolFileAndAManifestAPlayerWouldRefuse) {
    ASSERT_EQ(publish({source, content, "--version", "v1"}).exitCode, 0);
    const std::string xyz = "3608bca1e44ea6c4d268eb6db02260269892c0b42b86bbf1e77a6fa16c3c9282";
    // Removes the pool file of Videos/v.mp4 while the manifest still lists it; the message has to
    // give both the pool path and the path a person would know.
    fs::remove(content + "/pool/" + xyz);
    ToolRun check = publish({"--check", content});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, "tovashel-publish: " + content + "/pool/" + xyz + ": No such file or directory (Videos/v.mp4)\n");

    const std::string text = readFile(content + "/Tovashel-Content.txt");
    // Cuts the final newline and the last nine digits of the closing hash, as a transfer that
    // broke off would.
    writeFile(content + "/Tovashel-Content.txt", text.substr(0, text.size() - 10));
    check = publish({"--check", content});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(linesOf(check.err).front(),
              "tovashel-publish: " + content + "/Tovashel-Content.txt: a player would refuse it: not whole");
}

// A player refuses a version its show would find empty; --strict refuses to
// publish one that any show could.
TEST_F(PublishTest, StrictPublishesNothingThatAShowWouldFindEmpty) {
    const ToolRun run = publish({source, content, "--version", "v1", "--strict"});
    EXPECT_EQ(run.exitCode, 1);
    // This is the first run into this folder, so a manifest here could only come from the refused
    // publish.
    EXPECT_FALSE(fs::exists(content + "/Tovashel-Content.txt"));
    const std::vector<std::string> lines = linesOf(run.err);
    // back() on an empty vector is undefined, so the test stops here if the tool said nothing.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "tovashel-publish: nothing published (--strict)");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "tovashel-publish: AltSlides/ is empty: a site whose show reads it refuses this version"),
              lines.end());
}
