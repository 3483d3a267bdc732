// engine_fixture.h: runs the engine headless (SDL's dummy drivers) in a temporary folder of
// its own, with a window class name of its own so parallel tests never count as a second
// start, and reads back the log.
#pragma once

#include "core/core_state.h"

#include "platform/window/window_internal.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        previous_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("vaskel-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        // The single-instance lock file lives with the test, not in the user's runtime folder.
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        className_ = "VaskelTest-" + std::string(info->name()) + "-" + std::to_string(getpid());
        std::snprintf(Core().windowClassName, sizeof(Core().windowClassName), "%s",
                      className_.c_str());
    }

    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    std::string ReadLogBytes() const {
        std::ifstream in(folder_ / "Log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The texts of the log's lines, without their time stamps (tabs kept).
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        std::string bytes = ReadLogBytes();
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t end = bytes.find("\r\n", pos);
            std::string line =
                bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            size_t colon = line.find(':');
            bool stamped = colon != std::string::npos && colon > 0 &&
                           line.find_first_not_of("0123456789") == colon;
            texts.push_back(stamped ? line.substr(colon + 1) : line);
            if (end == std::string::npos) break;
            pos = end + 2;
        }
        return texts;
    }

    // Index of the first line at or after from that contains text, or -1.
    int FindLine(const std::vector<std::string>& lines, const std::string& text,
                 int from = 0) const {
        for (int i = from; i < static_cast<int>(lines.size()); ++i) {
            if (lines[i].find(text) != std::string::npos) return i;
        }
        return -1;
    }

    // Checks that each text appears on a line after the previous one's.
    void ExpectInOrder(const std::vector<std::string>& expected) const {
        std::vector<std::string> lines = LogTexts();
        int at = 0;
        for (const std::string& text : expected) {
            int found = FindLine(lines, text, at);
            ASSERT_GE(found, 0) << "missing in order: \"" << text << "\"\nlog:\n" << ReadLogBytes();
            at = found + 1;
        }
    }

    int CountLines(const std::string& text) const {
        int count = 0;
        for (const std::string& line : LogTexts())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

public:
    // Queues an SDL window event for the engine's window, as the window system would.
    static void PushWindowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = id;
        e.window.windowID = Core().window->sdlId;
        SDL_PushEvent(&e);
    }

    static void PushKey(SDL_Scancode scancode, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.windowID = Core().window->sdlId;
        SDL_PushEvent(&e);
    }

protected:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    std::string className_;
};
