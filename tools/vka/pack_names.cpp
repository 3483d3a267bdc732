// pack_names.cpp: names compared through the archive's own name keys, so "equal" means what
// the engine's lookup means (ASCII letters without case, two-byte characters as they stand).
#include "pack_names.h"

#include "file/archive_format.h"

#include "platform/system/text_codec.h"

#include <map>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The name's key as a string of its compared bytes; false when the name cannot be stored.
bool KeyOf(const std::string& utf8, std::string* key, std::string* why) {
    if (utf8.find('\\') != std::string::npos) {
        *why = "holds a backslash, which the engine reads as a folder separator";
        return false;
    }
    std::vector<char> cp932(utf8.size() + 1);
    if (PlatformUtf8ToCp932Strict(utf8.data(), utf8.size(), cp932.data(), cp932.size()) < 0) {
        *why = "has a character that Shift-JIS (CP932) cannot hold";
        return false;
    }
    NameKey nameKey;
    if (MakeNameKey(cp932.data(), &nameKey) < 0) {
        *why = "is too long for an archive";
        return false;
    }
    key->assign(reinterpret_cast<const char*>(nameKey.upperName), nameKey.units * size_t{4});
    return true;
}

}  // namespace

bool CheckPackNames(const fs::path& directory, std::string* problem) {
    // Folder -> (key -> the name first seen with it). Symbolic links to folders are not
    // followed here, so a link loop cannot make the walk endless.
    std::map<fs::path, std::map<std::string, std::string>> folders;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        std::string key, why;
        if (!KeyOf(name, &key, &why)) {
            *problem = path.string() + ": the name " + why;
            return false;
        }
        auto [seen, added] = folders[path.parent_path()].emplace(key, name);
        if (!added) {
            *problem = (path.parent_path() / seen->second).string() + " and " + path.string() +
                       " differ only in case: the engine finds names without regard to case and "
                       "could only ever reach one of them";
            return false;
        }
    }
    if (ec) {
        *problem = directory.string() + ": cannot list: " + ec.message();
        return false;
    }
    return true;
}
