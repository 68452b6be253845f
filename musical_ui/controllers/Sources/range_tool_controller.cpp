/*
 * Serves six tool windows with one controller, whose differences sit in a table of kinds: the
 * window, the event code, the request signatures and the sort of value edited. Requests come in
 * two shapes; the one with four QVariants is converted to the one with a count, so creating and
 * changing each have a single path. AddRangeEvent gets a callback that builds the event from two
 * ticks, ChangeRangeEvent one that sends the changed value.
 */
#include "range_tool_controller.h"

#include <cmath>

#include "bar_list_model.h"
#include "cl/events.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {
constexpr const char* kQml = "qrc:/qt/qml/com/brindlewick/musical_ui/qml/";
using V = RangeToolKind::Value;
}  // namespace

// The name is pasted into the request signatures and the closing text is used as a signature as it
// stands, so both must match the window's QML signals to the letter. A true flag goes with a
// window that sends no count, which is why its value kind is None.
const RangeToolKind kCutTool{"CutTool.qml", 'B', "Cut", "cutToolClosing()", true, V::None};
const RangeToolKind kSkipTool{"SkipTool.qml", 'M', "Skip", "skipToolClosing()", true, V::None};
const RangeToolKind kVampTool{"VampTool.qml", '@', "Vamp", "vampToolClosing()", false, V::VampCount};
const RangeToolKind kTransposeTool{"TransposeTool.qml", 'C', "Transpose", "transposeToolClosing()",
                                   false, V::Count};
const RangeToolKind kTempoTool{"TempoTool.qml", 'D', "Tempo", "tempoToolClosing()", false, V::Percent};
const RangeToolKind kRepeatTool{"RepeatTool.qml", 'A', "Repeat", "repeatToolClosing()", false, V::Count};

RangeToolController::RangeToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                                         EditController* editController, QObject* parent,
                                         const RangeToolKind& kind)
    : EditToolController(engine, QUrl(QString::fromLatin1(kQml) + QString::fromLatin1(kind.window)),
                         editController, std::move(player), kind.code, parent, true),
      kind_(kind) {}

int RangeToolController::PercentOf(float factor) {
  // Half away from zero, so every whole percent opens as itself (1.05f is 104.99...).
  return static_cast<int>(std::lround(static_cast<double>(factor) * 100.0));
}

void RangeToolController::ConnectSignals() {
  QObject* window = GetQmlObject();
  if (!window) return;
  const QByteArray name(kind_.name);
  // One text serves both ends of a connection, so signal and slot parameters stay alike. For
  // kCutTool, 2createCutRequest with four QVariants goes to onCreationTexts; for kTempoTool,
  // 2createTempoRequest(QString,int,QString,int,int) goes to onCreationRequest.
  const QByteArray args = kind_.variantRequests ? "(QVariant,QVariant,QVariant,QVariant)"
                                                : "(QString,int,QString,int,int)";
  const QByteArray createSlot = kind_.variantRequests ? "1onCreationTexts" : "1onCreationRequest";
  const QByteArray changeSlot = kind_.variantRequests ? "1onChangeTexts" : "1onChangeRequest";
  ConnectChecked(window, "2change" + name + "Request" + args, this, changeSlot + args);
  ConnectChecked(window, "2create" + name + "Request" + args, this, createSlot + args);
  QObject* panel = Child("barAndBeatPanel");
  ConnectChecked(panel, "2inBeatInputUpdateRequest(QVariant)", this,
                 "1onInBeatInputUpdateRequest(QVariant)");
  ConnectChecked(panel, "2outBeatInputUpdateRequest(QVariant)", this,
                 "1onOutBeatInputUpdateRequest(QVariant)");
  ConnectChecked(window, QByteArray("2") + kind_.closing, this, "1onWindowClosing_()");
}

void RangeToolController::onButtonClicked(TL::BarsBeats start, TL::BarsBeats end) {
  if (!GetQmlObject()) return;
  SetInOutBars(start, end);
  SetInOutBeats(start, end);
  Show();
}

void RangeToolController::onEdit(cmn::VellEvent* vellEvent) {
  if (!GetQmlObject() || !vellEvent) return;
  SetQmlProperty("isEdit", true);
  const auto start = player_->GetBarBeatByTick(vellEvent->start());
  const auto end = player_->GetBarBeatByTick(vellEvent->end());
  SetInOutBars(start, end);
  SetInOutBeats(start, end);
  switch (kind_.value) {
    case V::None:
      break;
    case V::Count:
      SetIntValue(vellEvent->int_value());
      break;
    case V::VampCount:
      SetIntValue(vellEvent->int_value());
      // A count of 0 is shown as the infinity sign, any other as its digits.
      SetQmlProperty("value", vellEvent->int_value() == 0 ? QStringLiteral("\u221e")
                                                          : QString::number(vellEvent->int_value()));
      break;
    case V::Percent:
      // The event stores a factor and the window shows a percentage: 0.75 opens as 75.
      SetIntValue(PercentOf(vellEvent->float_value()));
      break;
  }
  // The window keeps the count it opened with: an OK that leaves it keeps the stored value.
  if (kind_.value != V::None) InvokeQmlFunction("keepOpenedCount");
  SetQmlProperty("eventId", QString::fromStdString(vellEvent->EventId()));
  Show();
  RememberEdited(*vellEvent);
}

cmn::VellEvent RangeToolController::Build_(unsigned int start, unsigned int end,
                                           const std::string& id, int count) const {
  // Chosen by code and not by value kind, because 'A' and 'C' share the kind Count. The code 'M'
  // takes the default.
  switch (kind_.code) {
    case '@': return CL::Vamp(start, end, id, count);
    case 'A': return CL::Repeat(start, end, id, count);
    case 'B': return CL::Cut(start, end, id, 0);
    case 'C': return CL::Transpose(start, end, id, count);
    // Dividing by 100.0 keeps the fraction: 105 becomes 1.05, where integer division would give 1.
    case 'D': return CL::TempoScale(start, end, id, count / 100.0);
    default: return CL::Fermata(start, end, id, 0);
  }
}

void RangeToolController::onCreationRequest(QString startBar, int startBeat, QString endBar,
                                            int endBeat, int count) {
  // The lambda captures by reference, so it may be called just while this slot is still running.
  AddRangeEvent(startBar, startBeat, endBar, endBeat, [&](unsigned int start, unsigned int end) {
    return Build_(start, end, WindowEventId(), count);
  });
}

void RangeToolController::onChangeRequest(QString startBar, int startBeat, QString endBar,
                                          int endBeat, int count) {
  // The callback answers true when there is nothing to send, so a tool without a count, or with an
  // untouched one, does not look refused.
  ChangeRangeEvent(startBar, startBeat, endBar, endBeat, [&] {
    // The window tells whether its count is still the one it opened with.
    if (kind_.value == V::None || !GetQmlProperty("countEdited").toBool()) return true;
    // The inverse of PercentOf(): 105 is sent as 1.05f and opens as 105 again.
    if (kind_.value == V::Percent) return EditEventFloatValue(static_cast<float>(count / 100.0));
    return EditEventIntValue(count);
  });
}

void RangeToolController::onCreationTexts(QVariant startBar, QVariant startBeat, QVariant endBar,
                                          QVariant endBeat) {
  // The 0 is a filler: Build_() ignores the count for the tools that send these four values.
  onCreationRequest(startBar.toString(), startBeat.toInt(), endBar.toString(), endBeat.toInt(), 0);
}

void RangeToolController::onChangeTexts(QVariant startBar, QVariant startBeat, QVariant endBar,
                                        QVariant endBeat) {
  // Here the 0 is not even read, since the kind None returns before the count is used.
  onChangeRequest(startBar.toString(), startBeat.toInt(), endBar.toString(), endBeat.toInt(), 0);
}

}  // namespace vell::qt
