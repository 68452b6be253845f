/*
 * Builds timeline events that are told apart by a one-character code, and copies them by kind.
 * Each constructor fixes the code, or picks it from a flag, and puts its extra argument into one
 * of the value slots shared through VellEvent. Copying relies on that layout: the code selects the
 * class, an object is made with placeholder arguments, and the shared part is then assigned over
 * it.
 */
#include "cl/events.h"

namespace cmn {

// These are the codes whose constructors take both a start and an end tick; the others pass 0 as
// the end.
bool IsRangeCode(unsigned char code) {
    switch (code) {
    case '@': case 'A': case 'B': case 'C': case 'D': case 'L': case 'M': return true;
    default: return false;
    }
}

// A subset of the range codes: 'C', 'D' and 'L' span ticks too but do not count as jumps.
bool IsJumpCode(unsigned char code) { return code == '@' || code == 'A' || code == 'B' || code == 'M'; }

// Accepts the same codes that CopyVellEventUnique has cases for, so a new code has to be added in
// both places.
bool IsKnownCode(unsigned char code) {
    return IsRangeCode(code) || code == 'E' || code == 'N' || code == 'S' || code == 'Q' || code == 'R';
}

VellEvent::VellEvent(unsigned char code, unsigned int start, unsigned int end, const std::string& eventId)
    : code_(code), start_(start), end_(end), eventId_(eventId) {}

// The ticks are unsigned, so an end before the start would wrap to a huge length; 480 to 960 gives
// 480, while 960 to 480 gives 0.
unsigned int VellEvent::GetLengthTicks() const {
    if (!IsPairedEvent() || end_ < start_) return 0;
    return end_ - start_;
}

// Floats are compared exactly, and the C++ class is not compared: a Marker equals a plain
// VellEvent with the same fields.
bool VellEvent::operator==(const VellEvent& other) const {
    return code_ == other.code_ && versionTarget_ == other.versionTarget_ && start_ == other.start_ &&
           end_ == other.end_ && intValue_ == other.intValue_ && floatValue_ == other.floatValue_ &&
           value_ == other.value_ && eventId_ == other.eventId_ && osc_ == other.osc_ && sfx_ == other.sfx_;
}

}  // namespace cmn

namespace CL {

Vamp::Vamp(unsigned int start, unsigned int end, const std::string& id, int count) : VellEvent('@', start, end, id) {
    set_int_value(count);
}
Repeat::Repeat(unsigned int start, unsigned int end, const std::string& id, int count)
    : VellEvent('A', start, end, id) {
    set_int_value(count);
}
Cut::Cut(unsigned int start, unsigned int end, const std::string& id, int unused) : VellEvent('B', start, end, id) {
    set_int_value(unused);
}
Fermata::Fermata(unsigned int start, unsigned int end, const std::string& id, int unused)
    : VellEvent('M', start, end, id) {
    set_int_value(unused);
}
Transpose::Transpose(unsigned int start, unsigned int end, const std::string& id, int halfSteps)
    : VellEvent('C', start, end, id) {
    set_int_value(halfSteps);
}
Click::Click(unsigned int start, unsigned int end, const std::string& id, int count) : VellEvent('L', start, end, id) {
    set_int_value(count);
}
TempoScale::TempoScale(unsigned int start, unsigned int end, const std::string& id, double factor)
    : VellEvent('D', start, end, id) {
    set_float_value(static_cast<float>(factor));
}
// The length is in milliseconds and goes into the integer value, not into the end tick.
Caesura::Caesura(unsigned int tick, const std::string& id, unsigned int lengthMs) : VellEvent('N', tick, 0, id) {
    set_int_value(static_cast<int>(lengthMs));
}
// Text comes before id; both are strings, so swapping them still compiles.
Marker::Marker(unsigned int tick, const std::string& text, const std::string& id) : VellEvent('E', tick, 0, id) {
    set_value(text);
}
Marker::Marker(const cmn::VellEvent& event) : VellEvent(event) {}
Osc::Osc() : VellEvent('S', 0, 0, std::string()) {}
Osc::Osc(unsigned int tick, const std::string& id, const OscProperties& properties) : VellEvent('S', tick, 0, id) {
    set_osc_properties(properties);
}
Osc::Osc(const cmn::VellEvent& event) : VellEvent(event) {}
Sfx::Sfx(unsigned int tick, const std::string& id, const SfxProperties& properties, bool ambient)
    : VellEvent(ambient ? 'R' : 'Q', tick, 0, id) {
    set_sfx_properties(properties);
}

namespace {
// An object of the kind `Kind` holding all of `event`.
template <typename Kind, typename... Args>
std::unique_ptr<cmn::VellEvent> As(const cmn::VellEvent& event, Args&&... args) {
    auto copy = std::make_unique<Kind>(std::forward<Args>(args)...);
    // Replaces the placeholders and the code as well, which is why an 'R' event may start out as
    // an Sfx built with 'Q'.
    static_cast<cmn::VellEvent&>(*copy) = event;
    return copy;
}
}  // namespace

std::unique_ptr<cmn::VellEvent> CopyVellEventUnique(const cmn::VellEvent& event) {
    switch (event.code()) {
    case '@': return As<Vamp>(event, 0u, 0u, std::string(), 0);
    case 'A': return As<Repeat>(event, 0u, 0u, std::string(), 0);
    case 'B': return As<Cut>(event, 0u, 0u, std::string(), 0);
    case 'C': return As<Transpose>(event, 0u, 0u, std::string(), 0);
    case 'D': return As<TempoScale>(event, 0u, 0u, std::string(), 1.0);
    case 'L': return As<Click>(event, 0u, 0u, std::string(), 0);
    case 'M': return As<Fermata>(event, 0u, 0u, std::string(), 0);
    case 'N': return As<Caesura>(event, 0u, std::string(), 0u);
    case 'E': return As<Marker>(event, 0u, std::string(), std::string());
    case 'S': return As<Osc>(event);
    case 'Q':
    case 'R': return As<Sfx>(event, 0u, std::string(), SfxProperties(), false);
    // An unknown code still yields an object, of the plain base class, rather than null.
    default: return std::make_unique<cmn::VellEvent>(event);
    }
}

std::shared_ptr<cmn::VellEvent> CopyVellEvent(const cmn::VellEvent& event) {
    return std::shared_ptr<cmn::VellEvent>(CopyVellEventUnique(event));
}

}  // namespace CL
