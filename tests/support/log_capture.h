// log_capture.h: points the log at a fresh temporary folder for one test and reads Log.txt
// back as bytes.
#pragma once

#include "support/log.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>

class LogCapture {
public:
    LogCapture() {
        std::random_device random;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info != nullptr ? info->name() : "test";
        for (char& c : name) {
            if (c == '/') c = '_';  // parameterised test names
        }
        folder_ = std::filesystem::temp_directory_path() /
                  ("vaskel_support_" + name + "_" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        SetLogFolder(folder_.c_str());
        OpenLog();
    }
    ~LogCapture() {
        SetLogFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path File() const { return folder_ / "Log.txt"; }

    std::string Read() const {
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The log with the time stamp ("<digits>:") removed from the start of the file; fails the
    // test when there is none.
    std::string ReadWithoutFirstStamp() const {
        const std::string text = Read();
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        EXPECT_GT(digits, 0u) << "no time stamp in: " << text;
        EXPECT_LT(digits, text.size());
        if (digits == 0 || digits >= text.size() || text[digits] != ':') {
            ADD_FAILURE() << "no time stamp in: " << text;
            return text;
        }
        return text.substr(digits + 1);
    }

private:
    std::filesystem::path folder_;
};
