#pragma once
// The processor of decoded OSC commands. The dispatcher calls exactly one of
// these per message (after Notify), on the thread that takes the server's
// waiting commands (the GUI thread). Every operation does nothing by default,
// except ReportError, which writes "<context>: <what>" and an empty line to
// standard error, the first few of each text, then counts them (osc_error_report.h).
// Numbers reach a processor finite: the dispatcher refuses NaN and infinities.
#include <string>

#include "osc_message.h"

namespace vell::osc {

class OscProcInterface {
 public:
  virtual ~OscProcInterface() = default;

  virtual void Stop(const std::string& show, const std::string& song) {}
  virtual void Play(const std::string& show, const std::string& song) {}
  virtual void FadeOut(const std::string& show, const std::string& song, float seconds) {}
  virtual void FadeTo(const std::string& show, const std::string& song, float seconds, float level,
                      bool gotoNextSong) {}
  virtual void NextSong(const std::string& show, const std::string& song) {}
  virtual void PrevSong(const std::string& show, const std::string& song) {}
  virtual void PrevMarker(const std::string& show, const std::string& song) {}
  virtual void NextMarker(const std::string& show, const std::string& song) {}
  virtual void PrevBar(const std::string& show, const std::string& song) {}
  virtual void NextBar(const std::string& show, const std::string& song) {}
  virtual void PlayheadForward(const std::string& show, const std::string& song, int ticks) {}
  virtual void PlayheadBack(const std::string& show, const std::string& song, int ticks) {}
  virtual void SetVolume(float gain) {}
  virtual void StepVolume(const std::string& show, const std::string& song, float decibels) {}
  virtual void Advance(const std::string& show, const std::string& song) {}
  virtual void Pause(const std::string& show, const std::string& song) {}
  virtual void EventCommand(const std::string& show, const std::string& song,
                            const std::string& eventId) {}
  virtual void ReportError(const std::string& what, const std::string& context);
  virtual void SfxPlay(const std::string& show, const std::string& sfxId) {}
  virtual void SfxStop(const std::string& show, const std::string& sfxId) {}
  virtual void SfxStopAll(const std::string& show) {}
  virtual void Notify(const OscMessage& message) {}
  virtual void SfxFadeTo(const std::string& show, const std::string& sfxId, double level,
                         float milliseconds) {}

  // Whether Play with these selectors would now load another song than the
  // current one. False by default. Does not throw.
  virtual bool LoadsAnotherSong(const std::string& show, const std::string& song) { return false; }
  // Whether Play with these selectors names an existing song of the loaded show,
  // the current one included (only such a play makes earlier song changes of a
  // batch moot). False by default, so nothing is ever skipped for a processor that
  // cannot tell. Does not throw.
  virtual bool NamesSongOfThisShow(const std::string& show, const std::string& song) { return false; }
};

}  // namespace vell::osc
