// archive_image.cpp: a stand-alone archive reader for the packer tool. It reads through the
// shared layout functions (header, keys, name keys, decompression), not through the engine's
// stream functions, so the tool needs no running engine.
#include "archive_image.h"

#include "file/archive_format.h"

#include <set>

namespace {

// Opens an archive, flattens its directory tree into a list of members and reads single members on
// request. OpenArchiveImage has to succeed first, because it leaves the stream, file size, key and
// data start in the ArchiveImage that ReadArchiveMember works from. File contents come in through
// ReadAt, which checks the range and unscrambles the bytes in one step. TreeReader then walks the
// header block in memory and appends to the image's members. After a failure the members found so
// far remain in the list.
constexpr size_t kMaxStoredName = 259;
// Longer paths cannot be opened by the engine anyway; the limit also bounds the recursion.
constexpr size_t kMaxMemberPath = 1024;

bool ReadAt(ArchiveImage* image, uint64_t position, void* buffer, size_t length) {
    // Written with a subtraction so that position + length cannot overflow. In a file of 100
    // bytes, 20 bytes at 90 are refused because only 10 remain.
    if (position > image->fileSize || length > image->fileSize - position) return false;
    // A failed earlier read leaves its error flags set, and seekg would then do nothing.
    image->file.clear();
    image->file.seekg(static_cast<std::streamoff>(position));
    image->file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
    if (!image->file || static_cast<size_t>(image->file.gcount()) != length) return false;
    // The key step takes the position in the file, not in the buffer, so a read may start
    // anywhere.
    ApplyArchiveKey(buffer, length, position, image->key);
    return true;
}

bool ReadHeader(ArchiveImage* image, ArchiveHeader* header) {
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    if (!ReadAt(image, 0, bytes, sizeof(bytes))) return false;
    ParseArchiveHeader(bytes, header);
    // The magic doubles as the test of the key: OpenArchiveImage tries the fallback key when this
    // returns false.
    return header->magic[0] == 'V' && header->magic[1] == 'K';
}

// Owns the header block and a copy of the header, but only borrows the image and the error string,
// which must outlive it.
class TreeReader {
public:
    TreeReader(ArchiveImage* image, const ArchiveHeader& header, std::vector<uint8_t>&& block,
               std::string* error)
        : image_(image), header_(header), block_(std::move(block)), error_(error) {}

    // The root directory is the record at offset 0 and has no name of its own.
    bool Read() { return ReadDirectory(0, "", {}); }

private:
    bool Fail(const std::string& message) {
        *error_ = message;
        return false;
    }

    // True when [offset, offset + length) lies inside the header block.
    bool InBlock(uint64_t offset, uint64_t length) const {
        // The first test keeps the unsigned subtraction from wrapping. In a block of 100 bytes, 4
        // bytes at 96 pass and at 97 do not.
        return offset <= block_.size() && length <= block_.size() - offset;
    }

    bool ReadName(uint32_t nameOffset, std::string* name) {
        if (!InBlock(nameOffset, 4)) return Fail("name entry outside the header block");
        const uint64_t units = ReadLe16(block_.data() + nameOffset);
        // An entry is a 4-byte head, a run of 4-byte units that is passed over here, and then the
        // stored name. With an entry at 16 and 2 units the name starts at 28.
        const uint64_t stored = nameOffset + 4 + units * 4;
        if (units == 0 || !InBlock(nameOffset + 4, units * 4))
            return Fail("name entry outside the header block");
        size_t length = 0;
        while (true) {
            // The next byte is checked before it is read, so a name without a terminator stops at
            // the end of the block. A name of 259 bytes passes; a 260th fails.
            if (!InBlock(stored, length + 1)) return Fail("unterminated name");
            if (block_[stored + length] == 0) break;
            if (++length > kMaxStoredName) return Fail("name too long");
        }
        name->assign(reinterpret_cast<const char*>(block_.data() + stored), length);
        // Names become path components on extraction, where "." and ".." would not name a new
        // entry.
        if (name->empty() || *name == "." || *name == "..") return Fail("invalid name");
        return true;
    }

    // Goes depth first and calls itself for subdirectories. Each level adds at least a one-byte
    // name and a separator, so the path limit allows at most 512 nested directories.
    bool ReadDirectory(uint32_t recordOffset, const std::string& prefix,
                       const std::vector<std::string>& parentNames) {
        const uint64_t record = uint64_t{header_.directoryTableOffset} + recordOffset;
        if (!InBlock(record, ARCHIVE_DIRECTORY_RECORD_SIZE))
            return Fail("directory record outside the header block");
        // A record may be visited once only, so two entries sharing one record are refused even
        // when they form no cycle.
        if (!visited_.insert(recordOffset).second) return Fail("directory loop");
        const uint8_t* r = block_.data() + record;
        // The 32-bit fields are widened so that the sums and the product below cannot wrap before
        // they are compared with the block size.
        const uint64_t count = ReadLe32(r + archive_directory::entryCount);
        const uint64_t first = ReadLe32(r + archive_directory::firstEntryOffset);
        const uint64_t entrySize = ArchiveFileEntrySize(header_.version);
        const uint64_t start = uint64_t{header_.fileTableOffset} + first;
        if (!InBlock(start, count * entrySize))
            return Fail("file entries outside the header block");
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = block_.data() + start + i * entrySize;
            ArchiveMember member;
            std::string name;
            if (!ReadName(ReadLe32(e + archive_entry::nameOffset), &name)) return false;
            member.path = prefix + name;
            if (member.path.size() > kMaxMemberPath) return Fail("path too long: " + member.path);
            member.names = parentNames;
            member.names.push_back(name);
            member.attributes = ReadLe32(e + archive_entry::attributes);
            member.isDirectory = (member.attributes & ARCHIVE_ATTR_DIRECTORY) != 0;
            member.creationTime = ReadLe64(e + archive_entry::creationTime);
            member.lastWriteTime = ReadLe64(e + archive_entry::lastWriteTime);
            member.dataOffset = ReadLe32(e + archive_entry::dataOffset);
            if (member.isDirectory) {
                // Added before its contents, an order extraction needs to create folders in time.
                // For a directory, dataOffset is the offset of its own record in the directory
                // table, not a place in the data.
                image_->members.push_back(member);
                if (!ReadDirectory(member.dataOffset, member.path + "\\", member.names))
                    return false;
                continue;
            }
            member.dataSize = ReadLe32(e + archive_entry::dataSize);
            const uint32_t compressedSize =
                header_.version >= 2 ? ReadLe32(e + archive_entry::compressedSize) : NOT_COMPRESSED;
            // The compressed size is read only from version 2 on; members of older archives count
            // as stored.
            member.compressed = compressedSize != NOT_COMPRESSED;
            member.storedSize = member.compressed ? compressedSize : member.dataSize;
            const uint64_t at = uint64_t{header_.dataStart} + member.dataOffset;
            if (at > image_->fileSize || member.storedSize > image_->fileSize - at)
                return Fail("member data outside the file: " + member.path);
            // Limits the size a compressed member may claim, since ReadArchiveMember allocates
            // dataSize bytes. The first comparison keeps the subtraction in the second from
            // wrapping.
            if (member.compressed &&
                (member.storedSize < ARCHIVE_COMPRESSED_HEADER_SIZE ||
                 member.dataSize >
                     (member.storedSize - ARCHIVE_COMPRESSED_HEADER_SIZE) * ARCHIVE_MAX_EXPANSION))
                return Fail("invalid compressed member: " + member.path);
            image_->members.push_back(member);
        }
        return true;
    }

    ArchiveImage* image_;
    ArchiveHeader header_;
    std::vector<uint8_t> block_;
    std::string* error_;
    std::set<uint32_t> visited_;  // directory records seen: a loop would never end
};

}  // namespace

int32_t OpenArchiveImage(const std::string& hostPath, const char* keyString, ArchiveImage* image,
                         std::string* error) {
    image->file.open(hostPath, std::ios::binary);
    if (!image->file) {
        *error = "cannot open " + hostPath;
        return -1;
    }
    image->file.seekg(0, std::ios::end);
    const std::streamoff size = image->file.tellg();
    if (size < 0) {
        *error = "cannot read " + hostPath;
        return -1;
    }
    image->fileSize = static_cast<uint64_t>(size);
    ArchiveHeader header;
    DeriveArchiveKey(keyString, image->key);
    // ReadAt uses image->key, so each key must be in place before its attempt. The fallback
    // overwrites the derived key and stays for all later reads.
    if (!ReadHeader(image, &header)) {
        GetFallbackArchiveKey(image->key);
        image->fallbackKey = true;
        if (!ReadHeader(image, &header)) {
            *error = hostPath + " is not an archive (or the key is wrong)";
            return -1;
        }
    }
    if (header.version > ARCHIVE_MAX_VERSION) {
        *error = "unsupported archive version " + std::to_string(header.version);
        return -1;
    }
    image->version = header.version;
    image->dataStart = header.dataStart;
    // The header block must be in the file before its size is trusted for an allocation.
    if (header.headStart > image->fileSize ||
        header.headSize > image->fileSize - header.headStart ||
        header.fileTableOffset > header.headSize || header.directoryTableOffset > header.headSize) {
        *error = "damaged archive header";
        return -1;
    }
    std::vector<uint8_t> block(header.headSize);
    if (!ReadAt(image, header.headStart, block.data(), block.size())) {
        *error = "cannot read the header block";
        return -1;
    }
    TreeReader tree(image, header, std::move(block), error);
    return tree.Read() ? 0 : -1;
}

int32_t ReadArchiveMember(ArchiveImage* image, const ArchiveMember& member,
                          std::vector<uint8_t>* data, std::string* error) {
    const uint64_t at = uint64_t{image->dataStart} + member.dataOffset;
    // storedSize was checked against the file size when the tree was read, which bounds this
    // allocation.
    std::vector<uint8_t> stored(member.storedSize);
    if (!ReadAt(image, at, stored.data(), stored.size())) {
        *error = "cannot read " + member.path;
        return -1;
    }
    if (!member.compressed) {
        *data = std::move(stored);
        return 0;
    }
    data->assign(member.dataSize, 0);
    const int64_t decoded =
        DecompressArchiveData(stored.data(), stored.size(), data->data(), data->size());
    // Anything but the full size counts as damage: 90 bytes decoded of an expected 100 is an
    // error, and data then holds unusable content.
    if (decoded != static_cast<int64_t>(member.dataSize)) {
        *error = "damaged compressed data: " + member.path;
        return -1;
    }
    return 0;
}
