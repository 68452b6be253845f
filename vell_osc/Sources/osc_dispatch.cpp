/*
 * Routes a message by its parsed address to the sound-effect, event or transport function, each of
 * which picks a processor call by the command word. Argument helpers sit between the message and
 * those calls: they choose a default or a number, refuse non-finite values and turn decibels into
 * gain. Errors travel as exceptions up to DispatchOscMessage, which hands them to ReportError.
 * Some mismatches are not errors: an unknown transport command is ignored, while an unknown event
 * command throws.
 */
#include "osc_dispatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "osc_address.h"

namespace vell::osc {

namespace {

constexpr float kDefaultFadeSeconds = 0.25f;
// A linear gain, not decibels: it goes to FadeTo without passing through DecibelsToGain.
constexpr float kDefaultFadeLevel = 0.5f;
constexpr int kDefaultPlayheadTicks = 1920;
constexpr float kDefaultVolumeStep = 1.0f;

bool IsNumeric(const OscParam& argument) {
  return argument.type == kOscInt32 || argument.type == kOscFloat32;
}

// Numbers from the network are checked before any arithmetic uses them.
float FiniteFloat(const OscParam& argument) {
  // ToFloat32 itself throws for a string argument, so callers that skip IsNumeric still end in an
  // error report.
  const float value = argument.ToFloat32();
  if (!std::isfinite(value)) throw std::runtime_error("OSC argument is not a finite number.");
  return value;
}

// The whole-decibel target of a fade: clamped, then truncated toward zero.
double WholeDecibelsToGain(float decibels) {
  // Clamping first keeps the truncated value in range. For example -6.7 becomes -6, a gain of
  // about 0.501, and 30 becomes 24.
  return DecibelsToGain(std::trunc(std::clamp<double>(decibels, kMinDecibels, kMaxDecibels)));
}

const OscParam* ArgumentAt(const OscMessage& message, size_t index) {
  return index < message.arguments.size() ? message.arguments[index].get() : nullptr;
}

// A missing or string argument gives the fallback, but a numeric one that is NaN or infinite
// throws.
float NumericOr(const OscMessage& message, size_t index, float fallback) {
  const OscParam* argument = ArgumentAt(message, index);
  return argument != nullptr && IsNumeric(*argument) ? FiniteFloat(*argument) : fallback;
}

// A float32 argument is not converted: 960.0 gives the fallback, 960 as int32 is used.
int Int32Or(const OscMessage& message, size_t index, int fallback) {
  const OscParam* argument = ArgumentAt(message, index);
  return argument != nullptr && argument->type == kOscInt32 ? argument->ToInt32() : fallback;
}

void DispatchSfx(OscProcInterface& processor, const OscAddress& address, const OscMessage& message) {
  const size_t count = message.arguments.size();
  // Play and stop match only without arguments, so one sent with an argument does nothing.
  if (count == 0 && address.command == "play") {
    processor.SfxPlay(address.show, address.id);
  } else if (count == 0 && address.command == "stop") {
    if (address.id == "*")
      processor.SfxStopAll(address.show);
    else
      processor.SfxStop(address.show, address.id);
  } else if (count >= 2 && address.command == "fadeto") {
    const double level = WholeDecibelsToGain(FiniteFloat(*message.arguments[0]));
    // Multiplied in double, because a large float of seconds times 1000 can exceed the float
    // range. The clamp below then keeps the narrowing cast finite.
    const double milliseconds = double(FiniteFloat(*message.arguments[1])) * 1000.0;
    processor.SfxFadeTo(address.show, address.id, level,
                        static_cast<float>(std::clamp<double>(milliseconds, -FLT_MAX, FLT_MAX)));
  }
  // Any other combination, a fadeto with a single argument included, is dropped.
}

void DispatchEvent(OscProcInterface& processor, const OscAddress& address) {
  if (address.command == "advance" || address.command == "go")
    processor.EventCommand(address.show, address.song, address.id);
  else
    throw std::runtime_error("Unknown command for OSC event command.");
}

void DispatchTransport(OscProcInterface& processor, const OscAddress& address,
                       const OscMessage& message) {
  const std::string& command = address.command;
  const std::string& show = address.show;
  const std::string& song = address.song;
  if (command == "stop") {
    processor.Stop(show, song);
    // A transport stop silences sound effects as well, and does not pass on the show from the
    // address.
    processor.SfxStopAll(std::string());
  } else if (command == "play") {
    processor.Play(show, song);
  } else if (command == "pause") {
    processor.Pause(show, song);
  } else if (command == "advance" || command == "go") {
    processor.Advance(show, song);
  } else if (command == "nextsong") {
    processor.NextSong(show, song);
  } else if (command == "prevsong") {
    processor.PrevSong(show, song);
  } else if (command == "nextmarker") {
    processor.NextMarker(show, song);
  } else if (command == "prevmarker") {
    processor.PrevMarker(show, song);
  } else if (command == "nextbar") {
    processor.NextBar(show, song);
  } else if (command == "prevbar") {
    processor.PrevBar(show, song);
  } else if (command == "fadeout") {
    processor.FadeOut(show, song, NumericOr(message, 0, kDefaultFadeSeconds));
  } else if (command == "fadeto") {
    float seconds = kDefaultFadeSeconds;
    float level = kDefaultFadeLevel;
    // Both arguments or neither: with one or three, the defaults of 0.25 seconds and gain 0.5
    // apply together. The message gives level before seconds, the reverse of the order FadeTo
    // takes.
    if (message.arguments.size() == 2) {
      level = static_cast<float>(WholeDecibelsToGain(FiniteFloat(*message.arguments[0])));
      seconds = FiniteFloat(*message.arguments[1]);
    }
    processor.FadeTo(show, song, seconds, level, false);
  } else if (command == "playheadfwd") {
    processor.PlayheadForward(show, song, Int32Or(message, 0, kDefaultPlayheadTicks));
  } else if (command == "playheadback") {
    processor.PlayheadBack(show, song, Int32Or(message, 0, kDefaultPlayheadTicks));
  } else if (command == "volume") {
    const OscParam* argument = ArgumentAt(message, 0);
    // Without a number the gain is 1.0, which is 0 dB. Unlike a fade target, the value keeps its
    // fraction: -6.5 dB gives about 0.473.
    const double gain = argument != nullptr && IsNumeric(*argument)
                            ? DecibelsToGain(FiniteFloat(*argument))
                            : 1.0;
    processor.SetVolume(static_cast<float>(gain));
  } else if (command == "volumeup" || command == "volumedown") {
    float step = kDefaultVolumeStep;
    if (message.arguments.size() == 1 && IsNumeric(*message.arguments[0]))
      step = FiniteFloat(*message.arguments[0]);
    // Only the command word sets the sign here, so volumeup with -2 steps by -2 and volumedown
    // with -2 by +2.
    processor.StepVolume(show, song, command == "volumeup" ? step : -step);
  }
  // Unknown commands are ignored without a report.
}

}  // namespace

double DecibelsToGain(double decibels) {
  // The lowest gain is 10^(-144/20), about 6.3e-8, so the result never reaches zero; the highest
  // is about 15.85. The clamp would let a NaN through, which is why arguments go through
  // FiniteFloat first.
  return std::pow(10.0, std::clamp(decibels, kMinDecibels, kMaxDecibels) / 20.0);
}

void DispatchOscMessage(OscProcInterface* processor, const OscMessage& message) {
  if (processor == nullptr) return;
  try {
    // Inside the try and ahead of the parse: a message with a bad address is still notified, and
    // if Notify throws, no command is carried out.
    processor->Notify(message);
    const OscAddress address = ParseOscAddress(message.address);
    if (address.isSfx)
      DispatchSfx(*processor, address, message);
    else if (address.isEvent)
      DispatchEvent(*processor, address);
    else
      DispatchTransport(*processor, address, message);
  } catch (const std::exception& e) {
    processor->ReportError(e.what(), "Unable to process OSC command");
  }
}

}  // namespace vell::osc
