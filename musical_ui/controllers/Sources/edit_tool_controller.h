#pragma once

// vell::qt::EditToolController: the base of the ten edit tools. It creates
// the tool's window (owned), gives its pickers the bar list of the current
// song, proposes an event id while a new event is placed, and forwards the
// finished event or change to the edit controller.
//
// The tool keeps its own copy of the event it was opened to edit; each change
// names the event as the previous change left it (the edit controller hands
// the stored event back), so two changes on one OK both land. An OK changes
// only what the user changed: a start, an end or a value whose controls still
// show what they showed at opening keeps its stored value, also one between
// beats or outside what the controls offer; an OK that changes nothing sends
// nothing (playback is not paused) and raises no valuesUpdated().
//
// Ownership: the main controller owns each tool and deletes it later once its
// window closed; the edit controller (not owned) outlives the tools.
// Threads: GUI thread only. Failures: forwards catch std::exception, log
// "Error adding event:" or "Error editing event:" and report one "Edit
// Failed" through the edit controller; nothing else throws.

#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cl/records.h"
#include "cmn/vell_event.h"
#include "qml_controller.h"
#include "tl/bars_beats.h"

class Interface;

namespace vell::qt {

class BarListModel;
class EditController;

class EditToolController : public QmlController {
  Q_OBJECT

 public:
  EditToolController(QQmlEngine* engine, const QUrl& toolQml, EditController* editController,
                     std::shared_ptr<Interface> player, unsigned char eventCode, QObject* parent,
                     bool barsFlag);
  ~EditToolController() override;

  virtual void ConnectSignals() = 0;
  virtual void UpdateShift() {}

  unsigned char EventCode() const { return eventCode_; }
  BarListModel* Bars() const { return barModel_; }
  // The event being edited, as the last change left it; null in create mode.
  const cmn::VellEvent* EditedEvent() const { return editedEvent_ ? &*editedEvent_ : nullptr; }

 signals:
  void valuesUpdated();
  // The window is closing; the owner deletes the tool later (never inside this signal).
  void toolClosing();

 public slots:
  void onInBeatInputUpdateRequest(QVariant index);
  void onOutBeatInputUpdateRequest(QVariant index);

 protected slots:
  void inBarBeatChanged_();
  void onWindowClosing_();

 protected:
  // Forwards to the edit controller; false when nothing was done.
  bool AddEvent(const cmn::VellEvent& event);
  bool EditEventStartEndValues(const unsigned int& start, const unsigned int& end);
  bool EditEventStringValue(const std::string& value);
  bool EditEventIntValue(const int& value);
  bool EditEventFloatValue(const float& value);
  bool EditEventOscPropertyValues(const CL::OscProperties& properties);

  void SetInOutBars(const TL::BarsBeats& start, const TL::BarsBeats& end);
  void SetInOutBeats(const TL::BarsBeats& start, const TL::BarsBeats& end);
  void SetSingleBar(const TL::BarsBeats& position) { SetInOutBars(position, position); }
  void SetSingleBeat(const TL::BarsBeats& position) { SetInOutBeats(position, position); }
  int BarIndexOf(const TL::BarsBeats& position) const;
  void UpdateBeatPicker(int row, int which);
  void SetIntValue(int value);
  void SetStrValue(const std::string& text);
  void SetInShiftMinimum(unsigned int minStart);
  // The caesura's and the OSC tool's shift rule over the chosen bar and beat.
  void ApplyShiftRule_();
  // Remembers a copy of the event opened for editing and what the pickers show
  // for it; called once the window is filled.
  void RememberEdited(const cmn::VellEvent& event);
  // Whether a bar and beat of a request is what a pair of pickers showed when
  // the tool opened (`opened`; none when they showed no valid choice).
  bool SameAsOpened(const QString& bar, int beat, const std::optional<unsigned int>& opened) const;
  // Ends an OK in edit mode: the views are refreshed when the event changed or
  // a change was refused (the edit controller has told the user why).
  void FinishChange(const cmn::VellEvent& before, bool refused);

  // The tick of a bar label and beat; throws std::invalid_argument for a bar
  // the song's bar list does not have (an empty picker among them).
  unsigned int TickOf(const QString& bar, int beat) const;
  // The tick of the bar and beat a pair of pickers has chosen, read from their
  // indexes into the bar list (the beat index taken in the chosen bar's beats);
  // none when either picker has no valid choice.
  std::optional<unsigned int> PickedTick(const char* barPicker, const char* beatPicker);
  // A start before the player's current start tick is raised to it.
  unsigned int RaiseToStart(unsigned int tick) const;
  // The range tools' requests. Create: adds what `make(start, end)` builds over the
  // pickers' range, the start raised to the song's start; an empty or unknown bar
  // creates nothing. Change: moves each end the user moved (a moved start raised
  // to the song's start), then `changeValue()`, which gives false when the editor
  // refused it; the views follow when anything changed.
  void AddRangeEvent(const QString& startBar, int startBeat, const QString& endBar, int endBeat,
                     const std::function<cmn::VellEvent(unsigned int, unsigned int)>& make);
  void ChangeRangeEvent(const QString& startBar, int startBeat, const QString& endBar, int endBeat,
                        const std::function<bool()>& changeValue);
  // Window helpers: a descendant by object name, or the window itself.
  QObject* Child(const char* objectName);
  bool IsEdit();
  std::string WindowEventId();
  void Show();

  unsigned char eventCode_ = 0;
  std::shared_ptr<Interface> player_;
  BarListModel* barModel_ = nullptr;  // child of the tool
  EditController* editController_ = nullptr;
  std::optional<cmn::VellEvent> editedEvent_;
  unsigned int minStartTick_ = 0;
  // The ticks the in and out pickers showed when the tool opened for an edit.
  std::optional<unsigned int> openedStart_;
  std::optional<unsigned int> openedEnd_;
  // The shift the caesura's and the OSC tool's slider showed then.
  double openedShift_ = 0.0;

  // A request that could not become an event or a change (an unknown bar).
  void AddEventFailed_(const std::exception& e) { ReportFailure_("Error adding event:", e); }
  void EditEventFailed_(const std::exception& e) { ReportFailure_("Error editing event:", e); }

 private:
  template <typename Change>
  bool Change_(Change&& change);
  void ReportFailure_(const char* literal, const std::exception& e);
};

}  // namespace vell::qt

namespace vell::qt {
// Connects by signature strings ("2sig(...)", "1slot(...)"); a connection that
// cannot be made is written to the debug stream as a warning and gives false.
bool ConnectChecked(QObject* sender, const QByteArray& signal, QObject* receiver,
                    const QByteArray& method);
}  // namespace vell::qt
