// movie_test_support.h: real movie files made by the ffmpeg command for the movie tests, and a
// program fixture that reads back which frame a graph shows.
//
// Every frame is one flat colour computed from its number n: red = (n % 8) * 32 + 16,
// green = 128, blue = (n / 8 % 8) * 32 + 16. Steps of 32 survive lossy codecs, YUV and 16-bit
// screens, so a pixel names the frame (0 … 63) again.
#pragma once

#include "public_api/public_program.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace movie_test {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 20;
constexpr int kSeconds = 3;
constexpr int kFrames = kFps * kSeconds;

struct MovieFormat {
    const char* name;       // also the file's extension
    const char* extension;
    const char* options;    // codecs and their settings
    int sineHz;             // the sound names the movie
};

// The formats games ship.
inline const MovieFormat kFormats[] = {
    {"theora_vorbis", "ogv", "-c:v libtheora -q:v 10 -c:a libvorbis", 440},
    {"vp8_opus", "webm", "-c:v libvpx -crf 4 -b:v 2M -deadline realtime -c:a libopus", 550},
    {"vp9_opus", "webm",
     "-c:v libvpx-vp9 -crf 10 -b:v 0 -deadline realtime -cpu-used 8 -c:a libopus", 660},
    {"h264_aac", "mp4", "-c:v libx264 -preset ultrafast -crf 10 -pix_fmt yuv420p -c:a aac", 770},
    {"mpeg1", "mpg", "-c:v mpeg1video -q:v 2 -c:a mp2 -f mpeg", 880},
    {"avi_mjpeg", "avi", "-c:v mjpeg -q:v 2 -c:a pcm_s16le", 990},
};

inline void PrintTo(const MovieFormat& format, std::ostream* out) { *out << format.name; }

inline int Run(const std::string& command) { return std::system(command.c_str()); }

// Makes a movie in the current folder: kSeconds of numbered frames (seconds and size may be
// changed), with a sine track unless audio is false. Returns its file name, "" on failure.
inline std::string MakeMovie(const MovieFormat& format, bool audio = true,
                             int seconds = kSeconds, int width = kWidth, int height = kHeight) {
    std::string file = format.name;
    file += '.';
    file += format.extension;
    char video[512];
    std::snprintf(video, sizeof(video),
                  "color=c=black:s=%dx%d:r=%d:d=%d,format=gbrp,"
                  "geq=r='mod(N\\,8)*32+16':g=128:b='mod(floor(N/8)\\,8)*32+16'",
                  width, height, kFps, seconds);
    std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"";
    command += video;
    command += "\"";
    if (audio) {
        char sine[128];
        std::snprintf(sine, sizeof(sine), " -f lavfi -i \"sine=frequency=%d:duration=%d:sample_rate=48000\"",
                      format.sineHz, seconds);
        command += sine;
    }
    command += ' ';
    command += format.options;
    if (!audio) command += " -an";
    command += ' ';
    command += file;
    return Run(command) == 0 ? file : "";
}

// The frame number a pixel names, or -1 when it names none.
inline int FrameOf(const Rgb& c) {
    if (c.r < 0 || c.b < 0 || std::abs(c.g - 128) > 24) return -1;
    const int low = c.r / 32;
    const int high = c.b / 32;
    return low + 8 * high;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MovieProgram : public PublicProgram {
protected:
    // The frame the graph shows now (read from its middle pixel), -1 when blank or unreadable.
    int ShownFrame(Handle graph) {
        const Picture p = Capture(graph);
        if (p.width == 0) return -1;
        return FrameOf(p.At(p.width / 2, p.height / 2));
    }

    // Draws the graph and presents, as a game's frame would.
    void GameFrame(Handle graph) {
        DrawImage(0, 0, graph, 0);
        FlipScreen();
        ProcessMessage();
    }

    std::string Log() const { return ReadText((folder_ / "Log.txt").string()); }
};

}  // namespace movie_test
