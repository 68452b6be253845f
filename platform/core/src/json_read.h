#pragma once
// Typed reading of JSON values for the file readers: every accessor checks the
// value's type and range and throws Error with "<file>: <where>: <what>".
#include "json_value.h"
#include <cmath>
#include <cstdint>
#include <string>

namespace vell::json {

// Where a value sits in its file ("song \"3\": bar 12"), for the error that
// names it. The readers visit every bar, beat and event of a file, so a place
// is put into words only when an error is thrown. It points at the texts and
// places it was made from, which outlive it: it is made for a call or a loop's
// turn, never from a temporary text.
class Where {
public:
    Where(const char* text) : text_(text) {}
    Where(const std::string& text) : text_(text.c_str()) {}
    Where(std::string&&) = delete;
    // "<outer>: <part>", followed by " <number>" when a number (counted from 1) is given.
    Where(const std::string& outer, const char* part, size_t number = 0)
        : outerText_(&outer), text_(part), number_(number) {}
    Where(const Where& outer, const char* part, size_t number = 0) : outer_(&outer), text_(part), number_(number) {}
    Where(std::string&&, const char*, size_t = 0) = delete;
    Where(Where&&, const char*, size_t = 0) = delete;

    std::string Text() const {
        if (!outer_ && !outerText_) return text_;
        std::string text = outer_ ? outer_->Text() : *outerText_;
        text += ": ";
        text += text_;
        if (number_ > 0) text += " " + std::to_string(number_);
        return text;
    }

private:
    const Where* outer_ = nullptr;
    const std::string* outerText_ = nullptr;
    const char* text_ = "";
    size_t number_ = 0;
};

template <typename Error>
class Reader {
public:
    explicit Reader(std::string fileName) : file_(std::move(fileName)) {}

    [[noreturn]] void Fail(const Where& where, const std::string& what) const {
        const std::string place = where.Text();
        throw Error(file_, (place.empty() ? std::string() : place + ": ") + what);
    }
    // A place in words already (the error is being thrown, so nothing is saved by waiting).
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const { Fail(Where(where), what); }
    [[noreturn]] void Fail(const char* where, const std::string& what) const { Fail(Where(where), what); }
    JValue Member(const JObject& object, const char* key, const Where& where, bool required) const {
        const JValue value = object.value(key);
        if (required && value.isUndefined()) Fail(where, std::string("missing \"") + key + "\"");
        return value;
    }
    std::string String(const JObject& object, const char* key, const Where& where, bool required = true,
                       const std::string& fallback = std::string()) const {
        const JValue value = Member(object, key, where, required);
        if (value.isUndefined()) return fallback;
        if (!value.isString()) Fail(where, std::string("\"") + key + "\" is not a text");
        return value.toString().toStdString();
    }
    uint32_t UnsignedValue(const JValue& value, const Where& where, const char* what,
                      double max = 4294967295.0) const {
        if (!value.isDouble()) Fail(where, std::string(what) + " is not a number");
        const double d = value.toDouble();
        if (!std::isfinite(d) || d < 0 || d > max || std::floor(d) != d)
            Fail(where, std::string(what) + " is not a whole number in range");
        return static_cast<uint32_t>(d);
    }
    uint32_t Unsigned(const JObject& object, const char* key, const Where& where, bool required = true,
                      uint32_t fallback = 0, double max = 4294967295.0) const {
        const JValue value = Member(object, key, where, required);
        if (value.isUndefined()) return fallback;
        return UnsignedValue(value, where, (std::string("\"") + key + "\"").c_str(), max);
    }
    int32_t IntegerValue(const JValue& value, const Where& where, const char* what) const {
        if (!value.isDouble()) Fail(where, std::string(what) + " is not a number");
        const double d = value.toDouble();
        if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0 || std::floor(d) != d)
            Fail(where, std::string(what) + " is not a whole number in range");
        return static_cast<int32_t>(d);
    }
    int32_t Integer(const JObject& object, const char* key, const Where& where, bool required = true,
                    int32_t fallback = 0) const {
        const JValue value = Member(object, key, where, required);
        if (value.isUndefined()) return fallback;
        return IntegerValue(value, where, (std::string("\"") + key + "\"").c_str());
    }
    double Number(const JObject& object, const char* key, const Where& where, bool required = true,
                  double fallback = 0) const {
        const JValue value = Member(object, key, where, required);
        if (value.isUndefined()) return fallback;
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            Fail(where, std::string("\"") + key + "\" is not a number");
        return value.toDouble();
    }
    bool Bool(const JObject& object, const char* key, const Where& where, bool fallback) const {
        const JValue value = Member(object, key, where, false);
        if (value.isUndefined()) return fallback;
        if (!value.isBool()) Fail(where, std::string("\"") + key + "\" is not true or false");
        return value.toBool();
    }
    JArray Array(const JObject& object, const char* key, const Where& where, bool required = true) const {
        const JValue value = Member(object, key, where, required);
        if (value.isUndefined()) return JArray();
        if (!value.isArray()) Fail(where, std::string("\"") + key + "\" is not a list");
        return value.toArray();
    }
    JObject Object(const JValue& value, const Where& where) const {
        if (!value.isObject()) Fail(where, "is not an object");
        return value.toObject();
    }
    JArray ArrayValue(const JValue& value, const Where& where) const {
        if (!value.isArray()) Fail(where, "is not a list");
        return value.toArray();
    }
    // Reads "formatVersion": [major, minor] and checks the format name.
    void FormatVersion(const JObject& root, const char* formatName, int& major, int& minor) const {
        if (String(root, "format", "") != formatName) Fail("", std::string("not a \"") + formatName + "\" file");
        const JArray version = Array(root, "formatVersion", "");
        if (version.size() != 2) Fail("\"formatVersion\"", "must be [major, minor]");
        major = static_cast<int>(UnsignedValue(version[0], "\"formatVersion\"", "major", 65535));
        minor = static_cast<int>(UnsignedValue(version[1], "\"formatVersion\"", "minor", 65535));
    }
    const std::string& File() const { return file_; }

private:
    std::string file_;
};

}  // namespace vell::json
