// What the operator reads of an audio engine's failure: what was asked and the
// step, never the engine's source file and line, which go to standard error;
// every other text as it came.
#include <gtest/gtest.h>

#include <string>

#include "../support/stderr_capture.h"
#include "engine_failure_text.h"

using vell::qt::OperatorFailureText;

namespace {

TEST(EngineFailureText, theOperatorReadsWhatWasAskedAndTheStepAndTheTraceKeepsTheWhole) {
  const struct {
    const char* asked;
    const char* text;
    const char* shown;
  } cases[] = {
      {"Play", "../audio/Sources/linux/pulse_device.cpp line 372: Error 16 uncorking the playback stream.",
       "Play failed: uncorking the playback stream (error 16)."},
      {"Stop", "/src/out.cpp line 7: Error 22.", "Stop failed (error 22)."},
      {"", "? line 0: Error -3 opening Ogg Vorbis stream.", "Opening Ogg Vorbis stream failed (error -3)."},
      {"", "out.cpp line 7: Error 5.", "The audio engine failed (error 5)."},
      {"Next song", "[ERROR] out.cpp line 9: Error 2 reading song.ogg.", "Next song failed: reading song.ogg (error 2)."},
      // Inside a longer text only the engine's part is replaced.
      {"Play", "Song 3 stopped: dec.cpp line 183: Error -1 reading Vorbis data.\n\nFile: data/03.ogg",
       "Song 3 stopped: reading Vorbis data (error -1).\n\nFile: data/03.ogg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StderrCapture standardError;
    EXPECT_EQ(OperatorFailureText(c.asked, c.text), c.shown);
    EXPECT_NE(standardError.Text().find(c.text), std::string::npos);
  }
}

TEST(EngineFailureText, everyOtherTextStaysAsItCameAndLeavesNoTrace) {
  for (const char* text : {"Unrecoverable error in audio.",
                           "No sound output. Could not connect to the sound server (PulseAudio or PipeWire).",
                           "Song 3 \"Ballad\" cannot be played: its audio file is missing.\n\nFile: data/03.ogg",
                           "Cue sheet line 5: Error 3 in the script.", ""}) {
    SCOPED_TRACE(text);
    StderrCapture standardError;
    EXPECT_EQ(OperatorFailureText("Play", text), text);
    EXPECT_EQ(standardError.Text(), "");
  }
}

}  // namespace
