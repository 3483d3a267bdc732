// json_value.h: a small JSON reader for test data (the corpus manifest). Strings keep their
// UTF-8 bytes; \u escapes outside ASCII become '?', which no test compares.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Parses JSON text into a tree of values by recursive descent. Parse asks Value for the top-level
// value; Value looks at the first character after white space and either calls itself for the
// contents of an object or array or reads a single scalar. The steps share one cursor, pos_, and
// move it past what they consume. A step that fails records a message with the current offset and
// returns false, which the callers pass straight up, so the output tree may be partly filled after
// an error.
struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool IsNull() const { return kind == Null; }
    // The member named key, or a null value when there is none.
    const JsonValue& operator[](const std::string& key) const {
        // The shared null outlives every lookup, so the returned reference stays valid. It has no
        // members itself, which makes a chain such as v["a"]["b"] end in a null value when "a" is
        // missing.
        static const JsonValue none;
        auto it = members.find(key);
        return it == members.end() ? none : it->second;
    }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    // Parses the whole text; false (with error() set) on malformed input.
    bool Parse(JsonValue* out) {
        if (!Value(out)) return false;
        // White space after the value is allowed, anything else is not: "1 2" fails at offset 2.
        SkipSpace();
        if (pos_ != text_.size()) return Fail("trailing characters");
        return true;
    }
    const std::string& error() const { return error_; }

private:
    bool Fail(const char* what) {
        error_ = std::string(what) + " at offset " + std::to_string(pos_);
        return false;
    }
    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    bool Literal(const char* word) {
        const std::string w(word);
        // compare stops at the end of the text, so a cut "tru" is simply unequal. Value has
        // already checked that pos_ is inside the text.
        if (text_.compare(pos_, w.size(), w) != 0) return Fail("unknown literal");
        pos_ += w.size();
        return true;
    }
    bool StringBody(std::string* out) {
        // The callers have seen the quote at pos_.
        ++pos_;  // opening quote
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (pos_ >= text_.size()) return Fail("cut escape");
            // Consuming the escaped character here keeps an escaped quote away from the loop's
            // test for the closing one.
            c = text_[pos_++];
            switch (c) {
                case 'n':
                    out->push_back('\n');
                    break;
                case 't':
                    out->push_back('\t');
                    break;
                case 'r':
                    out->push_back('\r');
                    break;
                case 'b':
                    out->push_back('\b');
                    break;
                case 'f':
                    out->push_back('\f');
                    break;
                case 'u': {
                    if (pos_ + 4 > text_.size()) return Fail("cut \\u escape");
                    // The four-character copy stops strtol from running into digits that follow
                    // the escape. 0041 becomes 'A', 3042 becomes '?', and a surrogate pair, being
                    // two escapes, becomes two '?'.
                    const long code = std::strtol(text_.substr(pos_, 4).c_str(), nullptr, 16);
                    pos_ += 4;
                    out->push_back(code < 0x80 ? static_cast<char>(code) : '?');
                    break;
                }
                default:
                    out->push_back(c);
                    break;  // \" \\ \/
            }
        }
        if (pos_ >= text_.size()) return Fail("unterminated string");
        ++pos_;
        return true;
    }
    bool Value(JsonValue* out) {
        SkipSpace();
        if (pos_ >= text_.size()) return Fail("unexpected end");
        const char c = text_[pos_];
        if (c == '{') {
            out->kind = JsonValue::Object;
            ++pos_;
            SkipSpace();
            // An empty object must be caught before the loop, which insists on a key. For the same
            // reason a comma before the closing brace is refused.
            if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
            for (;;) {
                SkipSpace();
                if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("expected a key");
                std::string key;
                if (!StringBody(&key)) return false;
                SkipSpace();
                if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("expected ':'");
                ++pos_;
                if (!Value(&out->members[key])) return false;
                SkipSpace();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
                return Fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            out->kind = JsonValue::Array;
            ++pos_;
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
            for (;;) {
                // The element is added first and parsed in place. Nested parsing grows only the
                // element's own lists, so the reference from back() stays valid.
                out->items.emplace_back();
                if (!Value(&out->items.back())) return false;
                SkipSpace();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
                return Fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            out->kind = JsonValue::String;
            return StringBody(&out->text);
        }
        if (c == 't' || c == 'f') {
            out->kind = JsonValue::Bool;
            out->boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        // Relies on Null being the default kind, so out has to be a value that nothing was parsed
        // into before.
        if (c == 'n') return Literal("null");
        char* end = nullptr;
        out->kind = JsonValue::Number;
        out->number = std::strtod(text_.c_str() + pos_, &end);
        // Whatever no earlier branch took lands here, and strtod consuming nothing means it was no
        // number: "[1,]" fails at offset 3.
        if (end == text_.c_str() + pos_) return Fail("unexpected character");
        pos_ = static_cast<size_t>(end - text_.c_str());
        return true;
    }

    // A reference, not a copy: the caller's string must outlive the reader.
    const std::string& text_;
    size_t pos_ = 0;
    std::string error_;
};
