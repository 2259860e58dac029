// tovashel-command: a command for one site or for every site of a content
// folder, and the wait for a site to report it:
//   tovashel-command SERVER_FOLDER (--site NAME | --content CONTENT_FOLDER) COMMAND [ARGUMENT]
//   tovashel-command SERVER_FOLDER --site NAME [--content CONTENT_FOLDER] --wait ID [--timeout SECONDS]
#include <charconv>
#include <iostream>
#include <optional>
#include <string>

#include "command/core/command_append.h"
#include "command/core/status_wait.h"
#include "common/site_files.h"

namespace {

// Returns the exit code for wrong usage, so that main can print and leave in one statement; --help
// ignores it and returns 0.
int usage() {
    std::cerr << "usage: tovashel-command SERVER_FOLDER (--site NAME | --content CONTENT_FOLDER) COMMAND [ARGUMENT]\n"
                 "       tovashel-command SERVER_FOLDER --site NAME [--content CONTENT_FOLDER] --wait ID"
                 " [--timeout SECONDS]\n"
                 "commands: status-now, upload-logs, check-content, reload, restart,\n"
                 "          show PATH until YYYY-MM-DDTHH:MM, clear\n";
    return 2;
}

// The number must fill the whole text: "15x" parses as 15 but stops at the x and is refused, as
// are "", "-5" and a value too large for long long. 0 passes, so a caller that cannot use it
// checks for itself.
std::optional<long long> wholeNumber(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Success goes to standard output and failure, with the program's name in front, to standard
// error, so a script can keep them apart.
int report(const CommandOutcome& outcome) {
    (outcome.exitCode == 0 ? std::cout : std::cerr)
        << (outcome.exitCode == 0 ? "" : "tovashel-command: ") << outcome.message << "\n";
    return outcome.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> server, site, content, wait, timeout;
    std::string words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Past the command's first word, every word is the command's: a
        // content path may start with a dash.
        if (!words.empty()) {
            // Options must therefore come before the command: in "reload --site A" the last two
            // words become part of the command text.
            words += " " + arg;
            continue;
        }
        std::optional<std::string>* option = arg == "--site"      ? &site
                                             : arg == "--content" ? &content
                                             : arg == "--wait"    ? &wait
                                             : arg == "--timeout" ? &timeout
                                                                  : nullptr;
        if (option != nullptr) {
            // An option given twice is refused. Its value is taken as it stands, even when it
            // starts with a dash.
            if (i + 1 >= argc || option->has_value()) return usage();
            *option = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (!server) {
            // The first plain word is the server folder, the second starts the command.
            server = arg;
        } else {
            words = arg;
        }
    }
    if (!server) return usage();
    std::string path, why;
    if (wait) {
        const auto id = wholeNumber(*wait);
        // Without --timeout the wait lasts 900 seconds; a malformed one gives no value and ends in
        // usage below.
        const auto seconds = timeout ? wholeNumber(*timeout) : std::optional<long long>(15 * 60);
        if (!site || !words.empty() || !id || *id == 0 || !seconds) return usage();
        // The name becomes part of the status path, so it is checked before the path is built.
        if (!plausibleSiteName(*site)) return report({2, 0, "not a site's name: " + *site});
        StatusWait request;
        request.statusPath = *server + "/" + *site + "/" + kStatusFileName;
        // When waiting, --content does not replace --site; its presence only selects which result
        // is awaited.
        request.file = content ? WaitedFile::Content : WaitedFile::Site;
        request.id = *id;
        request.timeout = std::chrono::seconds(*seconds);
        return report(waitForResult(request));
    }
    // Equal has_value results mean both or neither were given, and a command needs exactly one
    // target. A timeout belongs only to --wait.
    if (timeout || words.empty() || site.has_value() == content.has_value()) return usage();
    // The lookup fills path when it succeeds and why when it does not.
    const bool found = site ? siteCommandFile(*server, *site, path, why) : contentCommandFile(*server, *content, path, why);
    if (!found) return report({1, 0, why});
    return report(appendCommand(path, words, utcMinuteNow()));
}
