#pragma once
// cmn::VellEvent: one event of the edit log, and the event codes.
//
// An event is a plain value (copy, assign, compare with ==). All its data
// lives in this class; the kinds of cl/events.h (CL::Vamp, CL::Osc, ...) are
// constructors that fill it for one code and add no data, so an event passed
// by value keeps everything. CL::CopyVellEvent rebuilds the right kind from
// the code. Ticks are unsigned song positions; `abs_time` is the event's
// position (its start), `end` is 0 for events without an end (point kinds
// 'E', 'N', 'S', 'Q', 'R'). Not thread safe; nothing throws.
#include <cstdint>
#include <memory>
#include <string>

#include "cl/records.h"

namespace cmn {

namespace codes {
inline constexpr unsigned char Vamp = '@';
inline constexpr unsigned char Repeat = 'A';
inline constexpr unsigned char Cut = 'B';
inline constexpr unsigned char Transpose = 'C';
inline constexpr unsigned char TempoScale = 'D';
inline constexpr unsigned char Marker = 'E';
inline constexpr unsigned char Click = 'L';
inline constexpr unsigned char Skip = 'M';  // the skip kind, class CL::Fermata
inline constexpr unsigned char Caesura = 'N';
inline constexpr unsigned char Osc = 'S';
inline constexpr unsigned char Sfx = 'Q';
inline constexpr unsigned char AmbientSfx = 'R';
}  // namespace codes

// Range kinds have a start before their end: '@' 'A' 'B' 'C' 'D' 'L' 'M'.
bool IsRangeCode(unsigned char code);
// Jump kinds change the order of playback and may only nest: '@' 'A' 'B' 'M'.
bool IsJumpCode(unsigned char code);
// Every code this library knows.
bool IsKnownCode(unsigned char code);

class VellEvent {
public:
    VellEvent() = default;
    VellEvent(unsigned char code, unsigned int start, unsigned int end, const std::string& eventId);
    virtual ~VellEvent() = default;
    VellEvent(const VellEvent&) = default;
    VellEvent& operator=(const VellEvent&) = default;

    unsigned char code() const { return code_; }
    unsigned int abs_time() const { return start_; }
    unsigned int start() const { return start_; }
    unsigned int end() const { return end_; }
    const std::string& value() const { return value_; }
    int int_value() const { return intValue_; }
    float float_value() const { return floatValue_; }
    const CL::OscProperties& osc_properties() const { return osc_; }
    const CL::SfxProperties& sfx_properties() const { return sfx_; }
    // 0 every product, 1 only the sibling product, 2 only this one.
    unsigned char VersionTarget() const { return versionTarget_; }
    const std::string& EventId() const { return eventId_; }

    void set_code(unsigned char code) { code_ = code; }
    void set_abs_time(unsigned int tick) { start_ = tick; }
    void set_start(unsigned int tick) { start_ = tick; }
    void set_end(unsigned int tick) { end_ = tick; }
    void set_value(const std::string& text) { value_ = text; }
    void set_int_value(int value) { intValue_ = value; }
    void set_float_value(float value) { floatValue_ = value; }
    void set_osc_properties(const CL::OscProperties& properties) { osc_ = properties; }
    void set_sfx_properties(const CL::SfxProperties& properties) { sfx_ = properties; }
    void SetVersionTarget(unsigned char target) { versionTarget_ = target; }
    void SetEventId(const std::string& id) { eventId_ = id; }

    // True for the range kinds (the event has an end).
    bool IsPairedEvent() const { return IsRangeCode(code_); }
    // end - start for range kinds, 0 otherwise.
    unsigned int GetLengthTicks() const;

    bool operator==(const VellEvent& other) const;
    bool operator!=(const VellEvent& other) const { return !(*this == other); }

private:
    unsigned char code_ = 0;
    unsigned char versionTarget_ = 0;
    unsigned int start_ = 0;
    unsigned int end_ = 0;
    int intValue_ = 0;
    float floatValue_ = 0.0f;
    std::string value_;
    std::string eventId_;
    CL::OscProperties osc_;
    CL::SfxProperties sfx_;
};

}  // namespace cmn

Q_DECLARE_METATYPE(cmn::VellEvent)
