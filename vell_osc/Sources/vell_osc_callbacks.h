#pragma once
// vell::VellOscCallbacks: the command processor that acts on the show's player.
//
// Each command first checks the message's show and song selectors (the show
// token of the loaded show's name, the player's current song); then it calls the
// player directly (stop, play, pause, advance, songs, volume, event jumps) or
// emits a signal for the main controller, which owns the state those actions
// need (fades, marker, bar and playhead jumps, the status banner, the queue of
// pending OSC cues).
//
// Threads: GUI thread only; it is called by the OSC server that owns it and its
// signals are meant for direct connections. It shares the player with the main
// controller. A song that cannot be loaded or played is also announced by
// PlaybackFailed: the operator must see it, not only the trace. Numbers are checked here as well as in the dispatcher: a NaN or
// infinity throws (the dispatcher reports it), fade times are capped to
// [0, 10000] ms, ticks are negated without overflow and no non-finite gain
// reaches the player.
#include <QObject>
#include <memory>
#include <string>

#include "osc_proc_interface.h"

class Interface;

namespace vell {

class VellOscCallbacks : public QObject, public osc::OscProcInterface {
  Q_OBJECT
 public:
  VellOscCallbacks(std::shared_ptr<Interface> player, const std::string& showName);

  void Stop(const std::string& show, const std::string& song) override;
  void Play(const std::string& show, const std::string& song) override;
  void FadeOut(const std::string& show, const std::string& song, float seconds) override;
  void FadeTo(const std::string& show, const std::string& song, float seconds, float level,
              bool gotoNextSong) override;
  void NextSong(const std::string& show, const std::string& song) override;
  void PrevSong(const std::string& show, const std::string& song) override;
  void PrevMarker(const std::string& show, const std::string& song) override;
  void NextMarker(const std::string& show, const std::string& song) override;
  void PrevBar(const std::string& show, const std::string& song) override;
  void NextBar(const std::string& show, const std::string& song) override;
  void PlayheadForward(const std::string& show, const std::string& song, int ticks) override;
  void PlayheadBack(const std::string& show, const std::string& song, int ticks) override;
  void SetVolume(float gain) override;
  void StepVolume(const std::string& show, const std::string& song, float decibels) override;
  void Advance(const std::string& show, const std::string& song) override;
  void Pause(const std::string& show, const std::string& song) override;
  void EventCommand(const std::string& show, const std::string& song, const std::string& eventId) override;
  void Notify(const osc::OscMessage& message) override;
  bool LoadsAnotherSong(const std::string& show, const std::string& song) override;
  bool NamesSongOfThisShow(const std::string& show, const std::string& song) override;

  const std::string& ShowToken() const { return showToken_; }

 signals:
  void FadeRequested(float fadeTime);
  void FadeToRequested(float fadeTime, float targetVolumePercent, bool gotoNextSong);
  void RequestPlayQueudOscEvents();
  void Notification();
  void NextMarkerRequested();
  void PrevMarkerRequested();
  void NextBarRequested();
  void PrevBarRequested();
  void PlayheadJumpRequested(int ticks);
  // A song asked for (play, next, previous) could not be loaded or played; `asked`
  // says which of the three ("Play", "Next song", "Previous song"), the text names the
  // song and its file. Also reported to the dispatcher as usual.
  void PlaybackFailed(QString asked, QString message);

 private:
  bool Accepts(const std::string& show, const std::string& song) const;
  bool ShowMatches(const std::string& show) const;
  void ContinueAndReleaseQueue();
  template <typename Body>
  void ReportingPlaybackFailure(const char* asked, Body&& body);

  std::shared_ptr<Interface> player_;
  std::string showName_;
  std::string showToken_;
};

}  // namespace vell
