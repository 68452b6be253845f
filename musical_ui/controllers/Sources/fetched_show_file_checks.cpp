/*
 * Picks the content check that fits a fetched file's type and returns its verdict as text, where
 * an empty string means accepted.
 */
#include "fetched_show_file_checks.h"

#include <QString>

#include "score_pages.h"
#include "vell/show_data.h"
#include "vell_player/song_file_check.h"

namespace vell::qt {

namespace {

std::string ShowDataRefusal(const std::string& path) {
  try {
    // The data read is thrown away; that the reader finishes without an exception is the whole
    // check.
    vell::ReadShowData(path);
    return {};
  } catch (const vell::FileContentError& error) {
    return "it does not read as show data: " + error.Reason();
  } catch (const std::exception& error) {
    return std::string("it does not read as show data: ") + error.what();
  }
}

}  // namespace

std::string FetchedShowFileRefusal(const std::string& fileType, const std::string& path) {
  // With a null flag, the check cannot be ended early.
  return FetchedShowFileRefusalWithCancel(fileType, path, nullptr);
}

std::string FetchedShowFileRefusalWithCancel(const std::string& fileType, const std::string& path,
                                             const std::atomic<bool>* cancel) {
  if (fileType == "SHOWDATA") return ShowDataRefusal(path);
  // Only the score check receives the flag; the other checks run to their end.
  if (fileType == "SCORE") return ScoreRefusal(QString::fromStdString(path), cancel);
  if (fileType == "SONG") {
    const std::string refusal = vell::player::SongFileRefusal(path);
    // An empty refusal must pass through as it is: with the prefix added, a good song would count
    // as refused.
    return refusal.empty() ? refusal : "it is not a song's audio: " + refusal;
  }
  return {};
}

}  // namespace vell::qt
