// public_text.h: a string as a public function received it, in the engine's CP932. When the
// program chose UTF-8 strings it is converted here; otherwise it is used as it stands.
#pragma once

#include <cstdint>

class PublicString {
public:
    // length: bytes of text to take (-1 = up to the terminator); the result never reads past
    // the terminator.
    explicit PublicString(const char* text, int32_t length = -1);
    ~PublicString();
    PublicString(const PublicString&) = delete;
    PublicString& operator=(const PublicString&) = delete;

    const char* Get() const { return text_; }   // null when the input was null or unconvertible
    int32_t Length() const { return length_; }  // bytes, or -1 for the whole string

private:
    const char* text_;
    int32_t length_;
    char* owned_;
    char local_[512];
};
