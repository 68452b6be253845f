/*
 * Turns OSC commands into actions on the show's player. Apart from SetVolume and Notify, a command
 * does nothing, without an error, when its show or song selector does not match. Play, Advance and
 * a Pause that resumes emit RequestPlayQueudOscEvents after the player call, so held cues are not
 * released if that call throws. Exceptions go up to the caller, except in Play's loading branch,
 * which hands them to ReportError, and in the two queries at the end, which answer false.
 */
#include "vell_osc_callbacks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "cl/editor.h"
#include "cmn/vell_event.h"
#include "osc_address.h"
#include "osc_dispatch.h"
#include "vell_player/interface.h"

namespace vell {

namespace {

// One limit in two units: raising only the seconds has no effect, since the final clamp still cuts
// at the milliseconds.
constexpr float kMaxFadeSeconds = 10.0f;
constexpr float kMaxFadeMilliseconds = 10000.0f;

// Has to run before any clamping, because std::clamp lets a NaN through.
void RequireFinite(double value) {
  if (!std::isfinite(value)) throw std::runtime_error("OSC argument is not a finite number.");
}

// The fade time in milliseconds: capped at ten seconds, never negative.
float FadeMilliseconds(float seconds) {
  RequireFinite(seconds);
  // 2.5 s gives 2500, 60 s is cut to 10 s and gives 10000, and -3 s gives 0.
  return std::clamp(std::min(seconds, kMaxFadeSeconds) * 1000.0f, 0.0f, kMaxFadeMilliseconds);
}

}  // namespace

VellOscCallbacks::VellOscCallbacks(std::shared_ptr<Interface> player, const std::string& showName)
    : player_(std::move(player)), showName_(showName), showToken_(osc::MakeOscToken(showName)) {}

// An empty selector matches any show; otherwise the text must equal the token exactly, not the
// show's plain name.
bool VellOscCallbacks::ShowMatches(const std::string& show) const {
  return show.empty() || show == showToken_;
}

// The player is tested first, so the song lookup is never made on a null pointer. An empty song
// means the current one.
bool VellOscCallbacks::Accepts(const std::string& show, const std::string& song) const {
  return player_ && ShowMatches(show) && (song.empty() || song == player_->GetCurrentSongNumber());
}

// The caller must have checked that player_ is set.
void VellOscCallbacks::ContinueAndReleaseQueue() {
  player_->Continue();
  emit RequestPlayQueudOscEvents();
}

// Announces a std::exception and rethrows the same object, so the caller still handles the failure
// with its original type.
template <typename Body>
void VellOscCallbacks::ReportingPlaybackFailure(const char* asked, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    emit PlaybackFailed(QString::fromLatin1(asked), QString::fromStdString(e.what()));
    throw;
  }
}

void VellOscCallbacks::Stop(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) player_->StopAndReturnToStart();
}

// Does not use Accepts, because a song other than the current one is a request to load it, not a
// reason to ignore the command.
void VellOscCallbacks::Play(const std::string& show, const std::string& song) {
  if (!player_ || !ShowMatches(show)) return;
  if (song.empty() || song == player_->GetCurrentSongNumber()) {
    ReportingPlaybackFailure("Play", [&] { player_->PlayFromPlayhead(); });
    emit RequestPlayQueudOscEvents();
    return;
  }
  try {
    // Tested outside ReportingPlaybackFailure, so an unknown number goes to ReportError without a
    // PlaybackFailed signal.
    if (!player_->SongExists(song)) throw std::runtime_error("Song " + song + " does not exist.");
    ReportingPlaybackFailure("Play", [&] {
      player_->LoadSong(player_->GetActualSongNumber(song));
      player_->Play();
    });
    emit RequestPlayQueudOscEvents();
  } catch (const std::exception& e) {
    ReportError(e.what(), "OSC was unable to load and play the specified song number");
  }
}

void VellOscCallbacks::FadeOut(const std::string& show, const std::string& song, float seconds) {
  if (Accepts(show, song)) emit FadeRequested(FadeMilliseconds(seconds));
}

void VellOscCallbacks::FadeTo(const std::string& show, const std::string& song, float seconds, float level,
                              bool gotoNextSong) {
  if (!Accepts(show, song)) return;
  // Only finiteness is checked; the level is passed on without a range limit.
  RequireFinite(level);
  emit FadeToRequested(FadeMilliseconds(seconds), level, gotoNextSong);
}

void VellOscCallbacks::NextSong(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) ReportingPlaybackFailure("Next song", [&] { player_->NextSong(); });
}

void VellOscCallbacks::PrevSong(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) ReportingPlaybackFailure("Previous song", [&] { player_->PrevSong(); });
}

void VellOscCallbacks::PrevMarker(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) emit PrevMarkerRequested();
}

void VellOscCallbacks::NextMarker(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) emit NextMarkerRequested();
}

void VellOscCallbacks::PrevBar(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) emit PrevBarRequested();
}

void VellOscCallbacks::NextBar(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) emit NextBarRequested();
}

void VellOscCallbacks::PlayheadForward(const std::string& show, const std::string& song, int ticks) {
  if (Accepts(show, song)) emit PlayheadJumpRequested(ticks);
}

void VellOscCallbacks::PlayheadBack(const std::string& show, const std::string& song, int ticks) {
  if (!Accepts(show, song)) return;
  // Negated in 64 bits: the most negative int has no positive counterpart.
  const long long back = -static_cast<long long>(ticks);
  // 480 ticks become -480; INT_MIN would become 2147483648 and is cut to 2147483647.
  emit PlayheadJumpRequested(static_cast<int>(std::clamp<long long>(back, INT_MIN, INT_MAX)));
}

void VellOscCallbacks::SetVolume(float gain) {
  if (!player_) return;
  RequireFinite(gain);
  player_->SetVolume(static_cast<double>(gain));
}

// Steps in decibels, though the player holds a linear gain. From gain 0.5 (about -6.02 dB), a step
// of +3 gives -3.02 dB and a gain of about 0.706, if the limits do not cut it.
void VellOscCallbacks::StepVolume(const std::string& show, const std::string& song, float decibels) {
  if (!Accepts(show, song)) return;
  RequireFinite(decibels);
  const double gain = player_->GetVolume();
  // Zero, negative and NaN gains all fail the comparison; infinity fails the second test.
  if (!(gain > 0.0) || !std::isfinite(gain)) return;  // silence has no level to step from
  const float level = static_cast<float>(20.0 * std::log10(gain));
  const double stepped = std::clamp<double>(level + decibels, osc::kMinDecibels, osc::kMaxDecibels);
  const float newGain = static_cast<float>(std::pow(10.0, stepped / 20.0));
  player_->SetVolume(static_cast<double>(newGain));
}

void VellOscCallbacks::Advance(const std::string& show, const std::string& song) {
  if (Accepts(show, song)) ContinueAndReleaseQueue();
}

// Works as a toggle: a second Pause resumes and also releases the held cues.
void VellOscCallbacks::Pause(const std::string& show, const std::string& song) {
  if (!Accepts(show, song)) return;
  if (player_->GetIsPaused())
    ContinueAndReleaseQueue();
  else
    player_->Pause(false);
}

// Jumps to an event, or plays on from it. An end tick of 0 marks an event without a range. With
// range 960 to 1920, a playhead at 1200 just continues, and one at 500 moves to 1920. With start
// 960 and end 0, a playhead at 500 moves to 960.
void VellOscCallbacks::EventCommand(const std::string& show, const std::string& song, const std::string& eventId) {
  if (!Accepts(show, song)) return;
  CL::Editor* editor = player_->GetChangeLogEditor();
  if (editor == nullptr) return;
  const auto events = editor->GetEventsByEventId();
  const auto found = events.find(eventId);
  if (found == events.end() || found->second == nullptr) return;
  const unsigned int start = found->second->start();
  const unsigned int end = found->second->end();
  const unsigned int playhead = player_->GetTickIndex();

  unsigned int target = 0;
  if (end != 0) {
    // Both ends count as inside, and this path continues without releasing the held cues.
    if (start <= playhead && playhead <= end) {
      player_->Continue();
      return;
    }
    target = end;
  } else {
    if (playhead == start) {
      ContinueAndReleaseQueue();
      return;
    }
    target = start;
  }

  const std::string current = player_->GetCurrentSongNumber();
  if (target < player_->GetSongAudioEndTick(current)) {
    player_->Pause(false);
    player_->Seek(target);
  } else {
    // The target lies at or past the end of the song's audio, so the next song is taken instead.
    // The attacca value is read for the song being left, before NextSong changes it; only the
    // value 1 goes on to play.
    const unsigned char attacca = player_->GetAttacca(current);
    player_->NextSong();
    if (attacca != 1) return;
  }
  ContinueAndReleaseQueue();
}

void VellOscCallbacks::Notify(const osc::OscMessage&) { emit Notification(); }

// Keep in step with Play: an empty or current song answers false because Play starts those without
// loading.
bool VellOscCallbacks::LoadsAnotherSong(const std::string& show, const std::string& song) {
  // The same test Play makes before it loads.
  try {
    return player_ && ShowMatches(show) && !song.empty() && song != player_->GetCurrentSongNumber() &&
           player_->SongExists(song);
  } catch (const std::exception&) {
    return false;
  }
}

// An empty song answers false here, although Accepts would take it, because it names no song.
bool VellOscCallbacks::NamesSongOfThisShow(const std::string& show, const std::string& song) {
  try {
    return player_ && ShowMatches(show) && !song.empty() &&
           (song == player_->GetCurrentSongNumber() || player_->SongExists(song));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vell
