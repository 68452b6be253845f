#pragma once
// A read-only view of a parsed JSON value (RapidJSON underneath) with the
// few accessors the file readers use. Parsing is iterative, so deeply nested
// hostile input cannot exhaust the stack. A missing member reads as undefined.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstddef>
#include <memory>
#include <string>

namespace vell::json {

class JValue {
public:
    struct Text {
        std::string text;
        const std::string& toStdString() const { return text; }
    };

    JValue() = default;
    explicit JValue(const rapidjson::Value* value) : value_(value) {}

    bool isUndefined() const { return value_ == nullptr; }
    bool isString() const { return value_ && value_->IsString(); }
    bool isDouble() const { return value_ && value_->IsNumber(); }
    bool isBool() const { return value_ && value_->IsBool(); }
    bool isArray() const { return value_ && value_->IsArray(); }
    bool isObject() const { return value_ && value_->IsObject(); }
    double toDouble() const { return isDouble() ? value_->GetDouble() : 0.0; }
    bool toBool() const { return isBool() && value_->GetBool(); }
    Text toString() const {
        return isString() ? Text{std::string(value_->GetString(), value_->GetStringLength())} : Text{};
    }
    JValue toArray() const { return isArray() ? *this : JValue(); }
    JValue toObject() const { return isObject() ? *this : JValue(); }

    // Arrays.
    std::ptrdiff_t size() const { return isArray() ? static_cast<std::ptrdiff_t>(value_->Size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    JValue operator[](std::ptrdiff_t i) const {
        return isArray() && i >= 0 && i < size() ? JValue(&(*value_)[static_cast<rapidjson::SizeType>(i)]) : JValue();
    }

    // Objects.
    JValue value(const char* key) const {
        if (!isObject()) return JValue();
        auto it = value_->FindMember(key);
        return it == value_->MemberEnd() ? JValue() : JValue(&it->value);
    }
    bool contains(const char* key) const { return !value(key).isUndefined(); }

private:
    const rapidjson::Value* value_ = nullptr;
};

using JArray = JValue;
using JObject = JValue;

// A parsed document; `error` is empty on success, else the parser's message
// with the byte offset.
struct Parsed {
    std::unique_ptr<rapidjson::Document> document;
    std::string error;
    size_t errorOffset = 0;
    JValue root() const { return document ? JValue(document.get()) : JValue(); }
};

inline Parsed Parse(const unsigned char* data, size_t size) {
    Parsed parsed;
    parsed.document = std::make_unique<rapidjson::Document>();
    parsed.document->Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data), size);
    if (parsed.document->HasParseError()) {
        parsed.error = rapidjson::GetParseError_En(parsed.document->GetParseError());
        parsed.errorOffset = parsed.document->GetErrorOffset();
    }
    return parsed;
}

}  // namespace vell::json
