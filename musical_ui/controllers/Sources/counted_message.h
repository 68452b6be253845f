#pragma once

// vell::qt::CountedMessage: a message as the operator reads it, with how many times it
// came. A failure that repeats (a desk sending the same command again and again) is
// counted on the message waiting or open ("Playback Error (20 times)") instead of
// showing again.

#include <string>

namespace vell::qt {

struct CountedMessage {
  std::string title;
  std::string text;
  int times = 1;

  bool Equals(const std::string& otherTitle, const std::string& otherText) const {
    return title == otherTitle && text == otherText;
  }
  // The heading as shown: with the count once the message has come more than once.
  std::string ShownTitle() const { return times > 1 ? title + " (" + std::to_string(times) + " times)" : title; }
};

}  // namespace vell::qt
