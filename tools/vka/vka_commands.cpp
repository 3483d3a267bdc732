// vka_commands.cpp: pack, list and extract.
#include "vka_commands.h"

#include "archive_image.h"
#include "file/archive_format.h"
#include "file/archive_writer.h"
#include "pack_names.h"
#include "support/text.h"

#include "platform/system/terminal.h"
#include "platform/system/text_codec.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Carries out the pack, list and extract commands and reports the result as an exit code with
// messages on err. RunVka picks the command, parses the remaining words, converts the key and
// hands the Arguments to Pack, List or Extract. Strings change form on the way: the command line,
// host paths and messages use UTF-8, while the engine and the archive use CP932. Pack leaves the
// archive itself to PackArchive, whereas List and Extract go through an ArchiveImage.
const char kUsage[] =
    "usage: vka pack DIR OUT.VKA [--key S] [--version N] [--store]\n"
    "       vka list A.VKA [--key S]\n"
    "       vka extract A.VKA DIR [--key S]\n";

// key points into argv and is null when no key was given. keyCp932 is filled by RunVka after
// parsing, so it means nothing before that.
struct Arguments {
    std::vector<std::string> positional;
    const char* key = nullptr;  // as given (UTF-8)
    std::string keyCp932;       // the same as the engine takes it
    int version = 3;
    bool store = false;
};

// Parses the words after the command; false on anything unknown or malformed.
bool ParseArguments(int argc, const char* const* argv, bool packing, Arguments* args) {
    // argv[0] is the program and argv[1] the command.
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        // The word after the option is taken as the key even if it starts with a dash. A final
        // "--key" without a value falls through to the dash test below and is refused.
        if (word == "--key" && i + 1 < argc) {
            args->key = argv[++i];
        } else if (packing && word == "--version" && i + 1 < argc) {
            const std::string value = argv[++i];
            // Exactly one digit up to the highest version is accepted, so "12" and "x" are both
            // refused.
            if (value.size() != 1 || value[0] < '0' || value[0] > '0' + ARCHIVE_MAX_VERSION)
                return false;
            args->version = value[0] - '0';
        } else if (packing && word == "--store") {
            args->store = true;
        } else if (word.size() > 1 && word[0] == '-') {
            // Also refuses the packing options in the other commands. A lone "-" passes as an
            // ordinary argument.
            return false;
        } else {
            args->positional.push_back(word);
        }
    }
    return true;
}

// A command-line argument as an engine string (CP932); false when it has no CP932 form.
bool ToEngineString(const std::string& argument, std::string* engine) {
    // CP932 never needs more bytes than UTF-8 for a character: 1 for ASCII, at most 2 where UTF-8
    // takes 2 or 3. The extra byte is the terminator.
    std::vector<char> buffer(argument.size() + 1);
    if (PlatformArgumentToCp932(argument.c_str(), buffer.data(), buffer.size()) < 0) return false;
    *engine = buffer.data();
    return true;
}

// For messages only, as the conversion result is not checked; names used on disk go through
// SafeName. One CP932 byte can grow to three in UTF-8, as half-width katakana do, hence the
// factor.
std::string ToDisplay(const std::string& cp932) {
    std::vector<char> buffer(cp932.size() * 3 + 1);
    PlatformCp932ToUtf8(cp932.data(), cp932.size(), buffer.data(), buffer.size());
    return buffer.data();
}

// A bare '\\' in a CP932 name (a '\\' that trails a lead byte is part of its character).
bool HasBackslash(const std::string& cp932) { return StrFindChar(cp932.c_str(), '\\') != nullptr; }

// A member's path for messages and listings: its names joined by '/'.
std::string DisplayPath(const ArchiveMember& member) {
    std::string path;
    for (const std::string& name : member.names) {
        if (!path.empty()) path += '/';
        path += ToDisplay(name);
    }
    return path;
}

// The key string as the engine takes it, or null for none.
const char* KeyOf(const Arguments& args) {
    // The pointer refers into args, which has to live as long as it is used. An empty key on the
    // command line gives an empty string here, not null.
    return args.key != nullptr ? args.keyCp932.c_str() : nullptr;
}

// shown records that a progress line was written, so that Pack can move off it before printing an
// error.
struct Progress {
    std::FILE* err;
    bool shown = false;
};

// Callback for PackArchive; user is the Progress that Pack set up. A null name marks the end and
// finishes the line with a newline.
void ShowProgress(void* user, int64_t done, int64_t total, const char* name) {
    auto* progress = static_cast<Progress*>(user);
    // An empty total counts as complete, which avoids a division by zero. 1 of 3 shows as 33.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    std::string shown = name != nullptr ? ToDisplay(name) : std::string("done");
    // Replaced after the conversion, because in UTF-8 this byte is never part of a longer
    // character, while in CP932 it can be a second byte.
    for (char& c : shown)
        if (c == '\\') c = '/';
    // Keeps the end of the path, where the file name is: a name of 70 bytes loses its first 13,
    // and the dots bring it back to 60.
    if (shown.size() > 60) shown = "..." + shown.substr(shown.size() - 57);
    // One line, rewritten in place: carriage return, text, clear to the end of the line.
    std::fprintf(progress->err, "\r%3d%%  %s\x1b[K", percent, shown.c_str());
    if (name == nullptr) std::fputc('\n', progress->err);
    std::fflush(progress->err);
    progress->shown = true;
}

// Compares resolved paths component by component, so /data/pack2 is not taken to lie inside
// /data/pack. The weak form of canonical is needed because the archive usually does not exist yet.
// A path equal to the folder also counts as inside.
bool Inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

int Pack(const Arguments& args, std::FILE* err) {
    if (args.positional.size() != 2) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    const std::string& directory = args.positional[0];
    const std::string& output = args.positional[1];
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        std::fprintf(err, "vka: %s is not a directory\n", directory.c_str());
        return VKA_EXIT_FAILURE;
    }
    // Otherwise the archive would itself be one of the files in the folder being packed.
    if (Inside(output, directory)) {
        std::fprintf(err, "vka: the archive %s would lie inside the directory it packs\n",
                     output.c_str());
        return VKA_EXIT_FAILURE;
    }
    std::string engineDirectory, engineOutput;
    // Both paths take the same conversion, and comparing the pointers picks the destination. The
    // UTF-8 originals are still needed for host calls and messages.
    for (const std::string* path : {&directory, &output}) {
        if (!ToEngineString(*path, path == &directory ? &engineDirectory : &engineOutput)) {
            std::fprintf(err,
                         "vka: %s: the path has a character that Shift-JIS (CP932) cannot hold\n",
                         path->c_str());
            return VKA_EXIT_FAILURE;
        }
    }
    std::string problem;
    // Takes the host path, not the engine's form, and runs before PackArchive so that a bad name
    // stops the command before packing starts.
    if (!CheckPackNames(directory, &problem)) {
        std::fprintf(err, "vka: %s\n", problem.c_str());
        return VKA_EXIT_FAILURE;
    }
    ArchivePackOptions options;
    // Borrowed from args, which outlives the PackArchive call.
    options.keyString = KeyOf(args);
    options.version = args.version;
    options.store = args.store ? 1 : 0;
    Progress progress{err};
    // The progress text holds control sequences, so it is shown only when err is the real stderr
    // and that is a terminal. In a file or a captured stream they would end up among the messages.
    if (PlatformIsTerminal(PLATFORM_STDERR) && err == stderr) {
        options.progress = ShowProgress;
        options.user = &progress;
    }
    if (PackArchive(engineDirectory.c_str(), engineOutput.c_str(), &options) != 0) {
        // The cursor still stands on the progress line, and the message would otherwise be
        // appended to it.
        if (progress.shown) std::fputc('\n', err);
        std::fprintf(err,
                     "vka: packing %s failed (an unreadable file, a name without a Shift-JIS "
                     "form, a file of 2 GiB or more, or an archive past 4 GiB)\n",
                     directory.c_str());
        return VKA_EXIT_FAILURE;
    }
    return VKA_EXIT_OK;
}

int List(const Arguments& args, std::FILE* out, std::FILE* err) {
    if (args.positional.size() != 1) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    ArchiveImage image;
    std::string error;
    // The whole tree is read before the first row is printed, so a damaged archive gives an error
    // and no partial listing.
    if (OpenArchiveImage(args.positional[0], KeyOf(args), &image, &error) != 0) {
        std::fprintf(err, "vka: %s\n", error.c_str());
        return VKA_EXIT_FAILURE;
    }
    for (const ArchiveMember& member : image.members) {
        const std::string path = DisplayPath(member);
        if (member.isDirectory) {
            std::fprintf(out, "%10s %10s  %s/\n", "<dir>", "-", path.c_str());
        } else {
            // Full size first, then the bytes taken in the archive; the two are equal for a member
            // stored uncompressed.
            std::fprintf(out, "%10u %10u  %s\n", member.dataSize, member.storedSize, path.c_str());
        }
    }
    return VKA_EXIT_OK;
}

// A member name below the output folder; false for a name that could leave it, or that has no
// UTF-8 form. A '\\' inside a name is an ordinary character on this system.
bool SafeName(const std::string& cp932, std::string* utf8) {
    // Uses the strict conversion, unlike ToDisplay, so a name that cannot be represented is
    // refused rather than written under a different one.
    std::vector<char> buffer(cp932.size() * 3 + 1);
    if (PlatformCp932ToUtf8Strict(cp932.data(), cp932.size(), buffer.data(), buffer.size()) < 0)
        return false;
    *utf8 = buffer.data();
    // The name must stay a single path component. A '/' would add components, and appending "/x"
    // to a path replaces the path altogether.
    return !utf8->empty() && *utf8 != "." && *utf8 != ".." && utf8->find('/') == std::string::npos;
}

// Sets the last write time from a Win32 file time (100 ns units since 1601), before 1970 too.
// The host's file clock spans 1881 to 2466 here; a time beyond it is left alone.
void SetWriteTime(const fs::path& path, uint64_t fileTime) {
    using namespace std::chrono;
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    // File time 116444736000000000 gives 0, the start of 1970. Earlier times make whole negative
    // while rest stays positive, and the sum is still right: half a second before 1970 is -1 s
    // plus 500000000 ns.
    const seconds whole{static_cast<int64_t>(fileTime / 10000000) - kSecondsFrom1601To1970};
    const nanoseconds rest{static_cast<int64_t>(fileTime % 10000000) * 100};
    const auto fileWhole = file_clock::from_sys(sys_seconds{whole});
    // The limits are compared in whole seconds, before the conversion to the finer clock unit that
    // could overflow. The second of margin leaves room for rest, which is always below one second.
    const auto earliest = time_point_cast<seconds>(fs::file_time_type::min()) + seconds{1};
    const auto latest = time_point_cast<seconds>(fs::file_time_type::max()) - seconds{1};
    if (fileWhole < earliest || fileWhole > latest) return;
    const fs::file_time_type when = time_point_cast<fs::file_time_type::duration>(fileWhole) +
                                    duration_cast<fs::file_time_type::duration>(rest);
    // A time that cannot be set does not fail the extraction, as the contents are already in
    // place.
    std::error_code ignored;
    fs::last_write_time(path, when, ignored);
}

int Extract(const Arguments& args, std::FILE* err) {
    if (args.positional.size() != 2) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    ArchiveImage image;
    std::string error;
    if (OpenArchiveImage(args.positional[0], KeyOf(args), &image, &error) != 0) {
        std::fprintf(err, "vka: %s\n", error.c_str());
        return VKA_EXIT_FAILURE;
    }
    // Every name is checked before anything is written.
    std::vector<fs::path> targets;
    const fs::path root = args.positional[1];
    for (const ArchiveMember& member : image.members) {
        fs::path target = root;
        // Built from names because splitting path at '\' could cut a name in two.
        for (const std::string& name : member.names) {
            std::string utf8;
            if (!SafeName(name, &utf8)) {
                std::fprintf(err, "vka: unsafe or unconvertible name %s\n",
                             DisplayPath(member).c_str());
                return VKA_EXIT_FAILURE;
            }
            target /= utf8;
        }
        // targets runs parallel to image.members, and the loops below pair them by index.
        targets.push_back(target);
        // Only the last component is tested: a parent folder is a member itself and gets its own
        // warning.
        const std::string& own = member.names.back();
        if (HasBackslash(own)) {
            std::fprintf(err,
                         "vka: warning: %s: the name %s holds a backslash, which the engine reads "
                         "as a folder separator (it never finds this %s); written with the "
                         "backslash in its name\n",
                         DisplayPath(member).c_str(), ToDisplay(own).c_str(),
                         member.isDirectory ? "folder" : "file");
        }
    }
    std::error_code ec;
    fs::create_directories(root, ec);
    // The folder may already exist, so the check on the result decides, not the error code from
    // creating it.
    if (!fs::is_directory(root, ec)) {
        std::fprintf(err, "vka: cannot create %s\n", root.c_str());
        return VKA_EXIT_FAILURE;
    }
    std::vector<uint8_t> data;
    for (size_t i = 0; i < image.members.size(); ++i) {
        const ArchiveMember& member = image.members[i];
        const fs::path& target = targets[i];
        // A directory comes before its contents in the list, so the folder of each file exists by
        // the time the file is opened.
        if (member.isDirectory) {
            fs::create_directories(target, ec);
            if (!fs::is_directory(target, ec)) {
                std::fprintf(err, "vka: cannot create %s\n", target.c_str());
                return VKA_EXIT_FAILURE;
            }
            continue;
        }
        if (ReadArchiveMember(&image, member, &data, &error) != 0) {
            std::fprintf(err, "vka: %s\n", error.c_str());
            return VKA_EXIT_FAILURE;
        }
        std::FILE* file = std::fopen(target.c_str(), "wb");
        // An empty member writes 0 of 0 bytes and counts as written, which leaves an empty file.
        bool written =
            file != nullptr && std::fwrite(data.data(), 1, data.size(), file) == data.size();
        // Buffered data may reach the disk only at this point, so a full disk can first show up as
        // a failed close. The file is closed after a short write as well.
        if (file != nullptr && std::fclose(file) != 0) written = false;
        if (!written) {
            std::fprintf(err, "vka: cannot write %s\n", target.c_str());
            return VKA_EXIT_FAILURE;
        }
        // Set after the close, since a later write would change the time again.
        SetWriteTime(target, member.lastWriteTime);
    }
    // Folder times last: writing into a folder changes its time. Setting a folder's own time
    // leaves its parent's alone, so any order does.
    for (size_t i = 0; i < image.members.size(); ++i) {
        if (image.members[i].isDirectory) SetWriteTime(targets[i], image.members[i].lastWriteTime);
    }
    return VKA_EXIT_OK;
}

}  // namespace

// Unknown commands and malformed options are usage errors and are caught here, before any file is
// touched. The number of file arguments differs between commands, so each command checks its own.
// A key without a CP932 form is a failure, not a usage error.
int RunVka(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 2) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    const std::string command = argv[1];
    const bool packing = command == "pack";
    Arguments args;
    if ((!packing && command != "list" && command != "extract") ||
        !ParseArguments(argc, argv, packing, &args)) {
        std::fputs(kUsage, err);
        return VKA_EXIT_USAGE;
    }
    // The key is an engine string: the archive's scrambling derives from its CP932 bytes.
    if (args.key != nullptr && !ToEngineString(args.key, &args.keyCp932)) {
        std::fprintf(err, "vka: the key has a character that Shift-JIS (CP932) cannot hold\n");
        return VKA_EXIT_FAILURE;
    }
    if (packing) return Pack(args, err);
    if (command == "list") return List(args, out, err);
    return Extract(args, err);
}
