// image_loader.h: turning picture files into DecodedImages. The data is offered to a fixed
// list of loaders, strong signatures first; the first that recognises it wins.
#pragma once

#include "file/stream_functions.h"
#include "image/decoded_image.h"

// A loader: 0 with every field of image filled, or -1 with nothing allocated and image as it
// was. Loaders read only through source's Tell, Seek and Read.
using ImageLoader = int32_t (*)(StreamData* source, DecodedImage* image);

int32_t LoadBmp(StreamData* source, DecodedImage* image);
int32_t LoadJpeg(StreamData* source, DecodedImage* image);
int32_t LoadPng(StreamData* source, DecodedImage* image);
int32_t LoadBgra(StreamData* source, DecodedImage* image);
int32_t LoadTga(StreamData* source, DecodedImage* image);
int32_t LoadDds(StreamData* source, DecodedImage* image);

// Runs the loader list over an open source (rewinding before each loader). 0 or -1.
int32_t DecodeImageFromStream(StreamData* source, DecodedImage* image);
// Opens path through the active stream functions and decodes it. 0 or -1.
int32_t DecodeImage(const char* path, DecodedImage* image);
// Decodes path, then its companion (path with "_a" before the last '.'), whose red channel is
// the alpha of the first. -1: path failed; 0: both decoded; 1: no usable companion.
int32_t DecodeImagePair(const char* path, DecodedImage* image, DecodedImage* alphaImage);
// The companion name of path; out holds outSize bytes. 0, or -1 when it does not fit.
int32_t MakeCompanionName(const char* path, char* out, size_t outSize);
