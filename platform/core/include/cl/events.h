#pragma once
// The kinds of edit-log event. Each is a cmn::VellEvent filled for one code;
// none adds data, so slicing to cmn::VellEvent loses nothing.
//   CL::Vamp      '@'  start, end, id, count (0 = endless)        -> int_value
//   CL::Repeat    'A'  start, end, id, count                       -> int_value
//   CL::Cut       'B'  start, end, id, (unused int)
//   CL::Transpose 'C'  start, end, id, half steps                  -> int_value
//   CL::TempoScale'D'  start, end, id, factor (1.0 = unchanged)    -> float_value
//   CL::Marker    'E'  tick, text, id                              -> value
//   CL::Click     'L'  start, end, id, clicks per bar              -> int_value
//   CL::Fermata   'M'  start, end, id, (unused int): the skip kind
//   CL::Caesura   'N'  tick, id, pause length in ms (0 = until advanced) -> int_value
//   CL::Osc       'S'  tick, id, OscProperties
//   CL::Sfx       'Q' / CL::AmbientSfx 'R'  tick, id, SfxProperties
// CL::Osc is a registered Qt metatype (it travels in queued signals).
#include <memory>
#include <string>

#include <QMetaType>

#include "cmn/vell_event.h"

namespace CL {

class Vamp : public cmn::VellEvent {
public:
    Vamp(unsigned int start, unsigned int end, const std::string& id, int count);
};
class Repeat : public cmn::VellEvent {
public:
    Repeat(unsigned int start, unsigned int end, const std::string& id, int count);
};
class Cut : public cmn::VellEvent {
public:
    Cut(unsigned int start, unsigned int end, const std::string& id, int unused = 0);
};
class Fermata : public cmn::VellEvent {
public:
    Fermata(unsigned int start, unsigned int end, const std::string& id, int unused = 0);
};
class Transpose : public cmn::VellEvent {
public:
    Transpose(unsigned int start, unsigned int end, const std::string& id, int halfSteps);
};
class Click : public cmn::VellEvent {
public:
    Click(unsigned int start, unsigned int end, const std::string& id, int count);
};
class TempoScale : public cmn::VellEvent {
public:
    TempoScale(unsigned int start, unsigned int end, const std::string& id, double factor);
};
class Caesura : public cmn::VellEvent {
public:
    Caesura(unsigned int tick, const std::string& id, unsigned int lengthMs = 0);
};
class Marker : public cmn::VellEvent {
public:
    Marker(unsigned int tick, const std::string& text, const std::string& id);
    // A marker view of a marker event (the code is not checked).
    explicit Marker(const cmn::VellEvent& event);
};
class Osc : public cmn::VellEvent {
public:
    Osc();
    Osc(unsigned int tick, const std::string& id, const OscProperties& properties);
    explicit Osc(const cmn::VellEvent& event);
};
class Sfx : public cmn::VellEvent {
public:
    Sfx(unsigned int tick, const std::string& id, const SfxProperties& properties, bool ambient = false);
};

// An independent copy of `event`, of the kind its code names.
std::shared_ptr<cmn::VellEvent> CopyVellEvent(const cmn::VellEvent& event);
std::unique_ptr<cmn::VellEvent> CopyVellEventUnique(const cmn::VellEvent& event);

}  // namespace CL

Q_DECLARE_METATYPE(CL::Osc)
