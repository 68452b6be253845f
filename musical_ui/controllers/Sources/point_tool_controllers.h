#pragma once

// The three one-position tools: vell::qt::CaesuraToolController (a pause at a
// bar and beat plus a shift in ticks), vell::qt::MarkerToolController (a
// named reference point) and vell::qt::OscToolController (an OSC command to a
// network destination at a bar and beat plus a shift). Each builds one event
// on create, or changes the edited event's position and then its value, each
// change naming the event as the previous one left it. GUI thread only; see
// EditToolController for ownership and failures.

#include <memory>

#include "edit_tool_controller.h"

namespace vell {
class NetworkListModel;
}

namespace vell::qt {

// The tick of a beat plus a shift in ticks, truncated toward zero.
unsigned int ShiftedTick(unsigned int tick, double inShift);

class CaesuraToolController : public EditToolController {
  Q_OBJECT

 public:
  CaesuraToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                        EditController* editController, QObject* parent);
  void ConnectSignals() override;
  void UpdateShift() override { ApplyShiftRule_(); }

 public slots:
  void onCaesuraButtonClicked(TL::BarsBeats position = TL::BarsBeats(), unsigned int MinStartTick = 0);
  void onCaesuraCreationRequest(QVariant bar, QVariant beat, double inShift);
  void onCaesuraEdit(cmn::VellEvent* vellEvent);
  void onCaesuraChangeRequest(QVariant bar, QVariant beat, double inShift);
};

class MarkerToolController : public EditToolController {
  Q_OBJECT

 public:
  MarkerToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                       EditController* editController, QObject* parent);
  void ConnectSignals() override;

 public slots:
  void onMarkerButtonClicked(TL::BarsBeats barsBeats = TL::BarsBeats());
  void onMarkerCreationRequest(QString bar, int beat, QString value);
  void onMarkerEdit(cmn::VellEvent* vellEvent);
  void onMarkerChangeRequest(QString bar, int beat, QString value);
};

class OscToolController : public EditToolController {
  Q_OBJECT

 public:
  OscToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                    EditController* editController, QObject* parent);
  ~OscToolController() override;
  void ConnectSignals() override;
  void UpdateShift() override;

 public slots:
  void onToolButtonClicked(TL::BarsBeats barsBeats = TL::BarsBeats(), unsigned int minStartTick = 0);
  void onToolCreationRequest(QString bar, int beat, QString value, QString networkId, double inShift);
  void onToolEdit(cmn::VellEvent* vellEvent, unsigned int minStartTick = 0);
  void onToolChangeRequest(QString bar, int beat, QString value, QString networkId, double inShift);

 private:
  void SelectNetwork(const QString& networkId);
  // The id of a destination row; empty for none, as the window then sends.
  QString NetworkIdAt_(int row) const;

  std::unique_ptr<vell::NetworkListModel> networks_;
  // The destination the window showed when the tool opened for an edit.
  QString openedNetworkId_;
};

}  // namespace vell::qt
