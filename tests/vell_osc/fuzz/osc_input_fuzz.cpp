// Feeds arbitrary datagrams to the OSC reader and, when one decodes, to the
// command dispatcher with a recording processor. Besides crashes, leaks and
// undefined behaviour (the sanitizers' job) it checks that the reader never
// claims more bytes than it was given and that no number reaching a processor
// is NaN or infinite.
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "../recording_processor.h"
#include "osc_dispatch.h"
#include "osc_message.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

class CheckingProcessor : public RecordingProcessor {
 public:
  void FadeOut(const std::string& show, const std::string& song, float seconds) override {
    Require(std::isfinite(seconds));
    RecordingProcessor::FadeOut(show, song, seconds);
  }
  void FadeTo(const std::string& show, const std::string& song, float seconds, float level, bool next) override {
    Require(std::isfinite(seconds) && std::isfinite(level) && level >= 0.0f);
    RecordingProcessor::FadeTo(show, song, seconds, level, next);
  }
  void SetVolume(float gain) override {
    Require(std::isfinite(gain) && gain >= 0.0f);
    RecordingProcessor::SetVolume(gain);
  }
  void StepVolume(const std::string& show, const std::string& song, float decibels) override {
    Require(std::isfinite(decibels));
    RecordingProcessor::StepVolume(show, song, decibels);
  }
  void SfxFadeTo(const std::string& show, const std::string& id, double level, float ms) override {
    Require(std::isfinite(level) && level >= 0.0 && std::isfinite(ms));
    RecordingProcessor::SfxFadeTo(show, id, level, ms);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vell::osc::OscMessage message;
  try {
    size_t consumed = 0;
    message = vell::osc::ParseOscMessage(data, size, consumed);
    Require(consumed <= size && consumed % 4 == 0);
  } catch (const std::runtime_error&) {
    return 0;
  }
  CheckingProcessor processor;
  vell::osc::DispatchOscMessage(&processor, message);
  Require(processor.notifications == 1);
  return 0;
}
