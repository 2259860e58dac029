// A fixture for tests of the real binary (TOVASHEL_BINARY) in a program folder.
#pragma once

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "program_run.h"

class ProgramFolderTest : public CoreTest {
protected:
    // A first start in the empty folder writes the sample settings and stops;
    // `values` then replace the sample's lines of their keys.
    void writeSettings(const std::vector<std::pair<std::string, std::string>>& values) {
        {
            ProgramRun firstStart(TOVASHEL_BINARY, folder);
            ASSERT_EQ(firstStart.wait(60), 1);
        }
        std::string settings = readFile(folder + "/Tovashel.Set");
        for (const auto& [key, value] : values) {
            const std::string line = "\r\n" + key + "=" + value + "\r\n";
            settings = std::regex_replace(settings, std::regex("\r\n" + key + "=[^\r]*\r\n"), line);
            ASSERT_NE(settings.find(line), std::string::npos) << key << " is not in the sample";
        }
        writeFile(folder + "/Tovashel.Set", settings);
    }

    // The program log's texts without their time stamps.
    std::vector<std::string> logTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : readLines(folder + "/Logs/Tovashel.Log")) texts.push_back(withoutStamp(line));
        return texts;
    }
};
