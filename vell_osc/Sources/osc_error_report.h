#pragma once
// Standard error for faults a sender can repeat at any rate (datagrams that do not
// decode, commands that cannot be processed): the first few reports of each text
// are written as they come, with their lines as given; after that they are
// counted, and one line a second says how many came and the last one's text
// ("N malformed OSC datagrams in the last second, the last: ..."). Only so many
// texts are told apart; reports of further texts are counted from the start.
// Threads: any thread may report; ReportIfDue is called often (at least every
// quarter second) by the OSC reader's thread, so a count is said once its second
// is over even when the sender has stopped.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vell::osc {

class OscErrorReport {
 public:
  static constexpr std::size_t kFirstOfEachText = 5;
  static constexpr std::size_t kTextsToldApart = 32;

  // `counted` names what is counted, in the plural ("malformed OSC datagrams").
  explicit OscErrorReport(std::string counted);

  // `text` tells reports apart; `lines` is what is written for one of the first few.
  void Report(const std::string& text, const std::string& lines);
  void ReportIfDue();

  // The reports of commands that could not be processed, shared by every processor
  // that keeps the default report.
  static OscErrorReport& ForProcessing();

 private:
  const std::string counted_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> told_;
  unsigned long long uncounted_ = 0;
  std::string last_;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace vell::osc
