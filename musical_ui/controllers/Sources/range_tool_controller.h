#pragma once

// vell::qt::RangeToolController: the six range tools (cut, skip, vamp,
// transpose, tempo scale, repeat) as one controller driven by a table row:
// the window, the event code, the request signatures and how the value is
// shown and stored. Each tool's class only picks its row.
//
// Create: the chosen bars and beats become ticks through the bar list, the
// start is raised to the player's current start tick, and the new event goes
// to the edit controller. Change: start and end, then the value, each naming
// the event as the previous change left it, then valuesUpdated().
// GUI thread only; see EditToolController for ownership and failures.

#include "edit_tool_controller.h"

namespace vell::qt {

struct RangeToolKind {
  enum class Value { None, Count, VampCount, Percent };
  const char* window;       // qrc URL of the window
  unsigned char code;       // event code
  const char* name;         // request stem: "Cut" gives createCutRequest
  const char* closing;      // the window's closing signal
  bool variantRequests;     // requests carry four QVariant texts
  Value value;
};

class RangeToolController : public EditToolController {
  Q_OBJECT

 public:
  RangeToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                      EditController* editController, QObject* parent, const RangeToolKind& kind);

  void ConnectSignals() override;
  const RangeToolKind& Kind() const { return kind_; }

  // The tempo scale a stored factor opens with: the nearest whole percent.
  static int PercentOf(float factor);

 public slots:
  void onButtonClicked(TL::BarsBeats startBarsBeats = TL::BarsBeats(),
                       TL::BarsBeats endBarsBeats = TL::BarsBeats());
  void onEdit(cmn::VellEvent* vellEvent);
  void onCreationRequest(QString startBar, int startBeat, QString endBar, int endBeat, int count);
  void onChangeRequest(QString startBar, int startBeat, QString endBar, int endBeat, int count);
  void onCreationTexts(QVariant startBar, QVariant startBeat, QVariant endBar, QVariant endBeat);
  void onChangeTexts(QVariant startBar, QVariant startBeat, QVariant endBar, QVariant endBeat);

 private:
  cmn::VellEvent Build_(unsigned int start, unsigned int end, const std::string& id, int count) const;

  RangeToolKind kind_;
};

extern const RangeToolKind kCutTool;
extern const RangeToolKind kSkipTool;
extern const RangeToolKind kVampTool;
extern const RangeToolKind kTransposeTool;
extern const RangeToolKind kTempoTool;
extern const RangeToolKind kRepeatTool;

// Each tool's class is its table row.
template <const RangeToolKind& Row>
class RangeTool : public RangeToolController {
 public:
  RangeTool(QQmlEngine* engine, std::shared_ptr<Interface> player, EditController* editController,
            QObject* parent)
      : RangeToolController(engine, std::move(player), editController, parent, Row) {}
};

using CutToolController = RangeTool<kCutTool>;
using SkipToolController = RangeTool<kSkipTool>;
using VampToolController = RangeTool<kVampTool>;
using TransposeToolController = RangeTool<kTransposeTool>;
using TempoToolController = RangeTool<kTempoTool>;
using RepeatToolController = RangeTool<kRepeatTool>;

}  // namespace vell::qt
