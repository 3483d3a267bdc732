// image_loader.cpp: the loader list and the file-level entry points. File names are not
// trusted: the data is offered to each loader in turn, strong signatures first and the
// signature-less TGA near the end, and the first loader that recognises it wins.
#include "image/image_loader.h"

#include <cstring>

namespace {

constexpr ImageLoader kLoaders[] = {LoadBmp, LoadJpeg, LoadPng, LoadBgra, LoadTga, LoadDds};

}  // namespace

int32_t DecodeImageFromStream(StreamData* source, DecodedImage* image) {
    for (ImageLoader loader : kLoaders) {
        source->ops.Seek(source->handle, 0, STREAM_SEEK_SET);
        if (loader(source, image) == 0) return 0;
    }
    return -1;
}

int32_t DecodeImage(const char* path, DecodedImage* image) {
    const StreamHandle handle = StreamOpen(path, 0, 1, 0);
    if (handle == 0) return -1;
    StreamData source{*GetFileStreamDataOps(), handle};
    const int32_t result = DecodeImageFromStream(&source, image);
    source.ops.Close(source.handle);
    return result;
}

int32_t MakeCompanionName(const char* path, char* out, size_t outSize) {
    const size_t length = std::strlen(path);
    // '.' is below every CP932 trail byte, so a plain byte search finds only real dots.
    const char* dot = std::strrchr(path, '.');
    const size_t stem = dot != nullptr ? static_cast<size_t>(dot - path) : length;
    if (length + 3 > outSize) return -1;  // "_a" and the terminator
    std::memcpy(out, path, stem);
    out[stem] = '_';
    out[stem + 1] = 'a';
    std::memcpy(out + stem + 2, path + stem, length - stem + 1);
    return 0;
}

int32_t DecodeImagePair(const char* path, DecodedImage* image, DecodedImage* alphaImage) {
    if (DecodeImage(path, image) < 0) return -1;
    char companion[STREAM_PATH_SIZE];
    if (MakeCompanionName(path, companion, sizeof(companion)) < 0) return 1;
    return DecodeImage(companion, alphaImage) == 0 ? 0 : 1;
}
