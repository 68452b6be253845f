/*
 * Takes the dispatcher's calls without acting on them and keeps them as text in one list, in order
 * of arrival. Calls that carry a song share one format through Record; the others build their own
 * line, and numbers with a fraction go through Num in both cases. Notify only raises a counter, so
 * notifications never show up among the lines. Nothing is cleared and nothing is locked, so a test
 * should read the results on the thread that made the calls and clear them itself if it reuses the
 * object.
 */
#pragma once
// A command processor that writes each call it receives as one line of text,
// e.g. "FadeTo(show=x song=3 seconds=2 level=0.501187 next=0)", so tests can
// compare what the dispatcher asked for.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "osc_proc_interface.h"

class RecordingProcessor : public vell::osc::OscProcInterface {
 public:
  std::vector<std::string> calls;
  int notifications = 0;

  void Stop(const std::string& show, const std::string& song) override { Record("Stop", show, song); }
  void Play(const std::string& show, const std::string& song) override { Record("Play", show, song); }
  void FadeOut(const std::string& show, const std::string& song, float seconds) override {
    // The extra text starts with a space because Record appends it directly after the song.
    Record("FadeOut", show, song, " seconds=" + Num(seconds));
  }
  void FadeTo(const std::string& show, const std::string& song, float seconds, float level,
              bool next) override {
    // A bool passed to std::to_string becomes an int, so next reads 0 or 1.
    Record("FadeTo", show, song,
           " seconds=" + Num(seconds) + " level=" + Num(level) + " next=" + std::to_string(next));
  }
  void NextSong(const std::string& show, const std::string& song) override { Record("NextSong", show, song); }
  void PrevSong(const std::string& show, const std::string& song) override { Record("PrevSong", show, song); }
  void PrevMarker(const std::string& show, const std::string& song) override { Record("PrevMarker", show, song); }
  void NextMarker(const std::string& show, const std::string& song) override { Record("NextMarker", show, song); }
  void PrevBar(const std::string& show, const std::string& song) override { Record("PrevBar", show, song); }
  void NextBar(const std::string& show, const std::string& song) override { Record("NextBar", show, song); }
  void PlayheadForward(const std::string& show, const std::string& song, int ticks) override {
    Record("PlayheadForward", show, song, " ticks=" + std::to_string(ticks));
  }
  void PlayheadBack(const std::string& show, const std::string& song, int ticks) override {
    Record("PlayheadBack", show, song, " ticks=" + std::to_string(ticks));
  }
  void SetVolume(float gain) override { calls.push_back("SetVolume(gain=" + Num(gain) + ")"); }
  void StepVolume(const std::string& show, const std::string& song, float decibels) override {
    Record("StepVolume", show, song, " db=" + Num(decibels));
  }
  void Advance(const std::string& show, const std::string& song) override { Record("Advance", show, song); }
  void Pause(const std::string& show, const std::string& song) override { Record("Pause", show, song); }
  void EventCommand(const std::string& show, const std::string& song, const std::string& id) override {
    Record("EventCommand", show, song, " id=" + id);
  }
  // The context is printed before the message, the reverse of the parameter order.
  void ReportError(const std::string& what, const std::string& context) override {
    calls.push_back("ReportError(" + context + ": " + what + ")");
  }
  void SfxPlay(const std::string& show, const std::string& id) override {
    calls.push_back("SfxPlay(show=" + show + " id=" + id + ")");
  }
  void SfxStop(const std::string& show, const std::string& id) override {
    calls.push_back("SfxStop(show=" + show + " id=" + id + ")");
  }
  void SfxStopAll(const std::string& show) override { calls.push_back("SfxStopAll(show=" + show + ")"); }
  void Notify(const vell::osc::OscMessage&) override { ++notifications; }
  // The time is in milliseconds here, while FadeTo above takes seconds.
  void SfxFadeTo(const std::string& show, const std::string& id, double level, float ms) override {
    calls.push_back("SfxFadeTo(show=" + show + " id=" + id + " level=" + Num(level) + " ms=" + Num(ms) + ")");
  }

  // Six significant digits: enough to tell 0.501187 from 0.5.
  static std::string Num(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }

 private:
  // Empty selectors are kept visible: a stop without any gives "Stop(show= song=)".
  void Record(const char* op, const std::string& show, const std::string& song, const std::string& extra = {}) {
    calls.push_back(std::string(op) + "(show=" + show + " song=" + song + extra + ")");
  }
};
