#pragma once

// vell::qt::ClickToolController: the click tool, a range tool whose value is
// the click count, picked from the counts the player allows over the range the
// pickers show (recomputed on every picker change). Its bar list is built with
// the bars flag off. GUI thread only.

#include <optional>
#include <vector>

#include "edit_tool_controller.h"

namespace vell::qt {

class ClickToolController : public EditToolController {
  Q_OBJECT

 public:
  ClickToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                      EditController* editController, QObject* parent);

  void ConnectSignals() override;

 public slots:
  void onClickButtonClicked(TL::BarsBeats startBarsBeats = TL::BarsBeats(),
                            TL::BarsBeats endBarsBeats = TL::BarsBeats());
  void onClickCreationRequest(QString startBar, int startBeat, QString endBar, int endBeat, int count);
  void updateClicksModel();
  void onClickEdit(cmn::VellEvent* vellEvent);
  void onClickChangeRequest(QString startBar, int startBeat, QString endBar, int endBeat, int count);

 private:
  std::vector<int> ReadClickValues();
  void SelectClickCount(const int& count);
  // The count the box shows (0 for none, as OK then sends).
  int ShownCount_();

  // The counts of the range asked last: a pick changes bar and beat one after
  // the other, and the same range need not be asked of the player twice.
  unsigned int askedStart_ = 1;
  unsigned int askedEnd_ = 0;
  std::vector<int> askedCounts_;
  // The counts the window's list holds: the list (a row per count, each with its
  // notehead) is only rebuilt when they change.
  std::optional<std::vector<int>> shownCounts_;
  // The count the box showed when the tool opened for an edit.
  int openedCount_ = 0;
};

}  // namespace vell::qt
