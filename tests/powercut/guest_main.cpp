// The guest's side of the power-cut bed: run inside a virtual machine whose
// memory, page cache included, is thrown away when the host kills it. Each
// boot first judges what the last cut left on the data disk, then lets the
// player's own readers start on it as a restarted player would, then does the
// scenario's durable steps again so that the host can cut the next one.
//
// Every line goes to the standard output, which the guest's init connects to
// the report port, at once and with one write, so that the host knows how far
// the guest got before the power went. The player's boxes go to stderr.
//
//   tovashel-powercut-guest SCENARIO --folder DIR --payload DIR --boot K --last EVENT [--final]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "guest.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovashel-powercut-guest SCENARIO --folder DIR --payload DIR --boot K --last EVENT [--final]\n");
        return 2;
    }
    const std::string scenario = argv[1];
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--folder") options.folder = value();
        else if (arg == "--payload") options.payload = value();
        else if (arg == "--boot") options.boot = std::atoi(value().c_str());
        else if (arg == "--last") options.last = value();
        else if (arg == "--final") options.final = true;
        else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (scenario == "operator") return runOperatorScenario(options);
    if (scenario == "content") return runContentScenario(options);
    if (scenario == "midnight") return runMidnightScenario(options);
    if (scenario == "office") return runOfficeScenario(options);
    report("verdict FAIL unknown scenario " + scenario);
    return 2;
}
