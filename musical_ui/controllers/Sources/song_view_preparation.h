#pragma once

// vell::qt::SongViewPreparation: reads a song's bars from the player and lays out
// its bar row (BarRowLayout) on a thread of its own, so that a song change costs
// the window's thread only the layout's application.
//
// Start() hands the result to `ready` on the thread that made this object, by its
// event loop: the layout, or nothing when the player could not give the song's
// bars (the caller then reads them itself and reports what fails). A Start()
// made while another is prepared supersedes it: the earlier `ready` never runs,
// and its work is dropped if it has not begun. Abandon() drops the one under way.
//
// Ownership: shares the player. Destruction waits for the work under way (a read
// of the player, which never waits for the window's thread).
//
// Threads: Start and Abandon on the thread that made it; the work on its own.

#include <QFont>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bar_row_layout.h"

class Interface;

namespace vell::qt {

struct PreparedSongView {
  std::string songNumber;
  BarRowLayout barRow;
};

class SongViewPreparation : public QObject {
  Q_OBJECT

 public:
  // `labelFont`: the font the bar row's labels are drawn in.
  SongViewPreparation(std::shared_ptr<Interface> player, const QFont& labelFont, double ticksPerUnit);
  ~SongViewPreparation() override;

  void Start(const std::string& songNumber, std::function<void(std::optional<PreparedSongView>)> ready);
  void Abandon();

 private:
  std::shared_ptr<Interface> player_;
  QFont labelFont_;
  double ticksPerUnit_ = 25.0;
  unsigned int generation_ = 0;
  QThreadPool pool_;
};

}  // namespace vell::qt
