/*
 * Turns one edit into the strings an operator reads. MakeEventInfoItem copies the ticks, code and
 * pairing and takes its text from EventValueText, which picks a wording by code and hands OSC
 * messages and tempo factors to functions of their own. No result depends on an earlier call, so
 * an unchanged edit gives an equal row each time; the event list relies on this to find a row by
 * comparison.
 */
#include "event_display_texts.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "codes/edit_names.h"

namespace vell::qt {

namespace {

// Shown for a Vamp or Repeat whose count is 0; a count of 3 shows "3x".
const QString kEndless = QString(QChar(0x221E));

}  // namespace

QString TempoPercentText(float factor) {
  // Half a percent is added away from zero and the cast then drops the fraction: 1.125 gives
  // 112.5, then 113.0 and "113%"; -0.125 gives -12.5, then -13.0 and "-13%".
  const float product = factor * 100.0f;
  const float rounded = product >= 0.0f ? product + 0.5f : product - 0.5f;
  if (!std::isfinite(rounded) || std::trunc(rounded) > float(std::numeric_limits<int32_t>::max()) ||
      std::trunc(rounded) < float(std::numeric_limits<int32_t>::min()))
    return {};
  return QString::number(static_cast<int32_t>(rounded)) + QLatin1Char('%');
}

QString EventValueText(const cmn::VellEvent& event) {
  switch (event.code()) {
    case cmn::codes::Vamp:
    case cmn::codes::Repeat:
      return event.int_value() != 0 ? QString::number(event.int_value()) + QLatin1Char('x') : kEndless;
    case cmn::codes::Osc:
      return OscMessageDisplayText(event.osc_properties().Message());
    case cmn::codes::Transpose:
      // A negative number brings its own sign, so the plus is added from zero up: 2 gives "+2", 0
      // gives "+0".
      return (event.int_value() >= 0 ? QStringLiteral("+") : QString()) + QString::number(event.int_value());
    case cmn::codes::TempoScale:
      return TempoPercentText(event.float_value());
    case cmn::codes::Sfx:
    case cmn::codes::AmbientSfx:
      return QString::fromStdString(event.sfx_properties().name());
    case cmn::codes::Caesura:
      if (event.VersionTarget() == 1) return QStringLiteral("Q|B Only");
      if (event.VersionTarget() == 2) return QStringLiteral("A|D Only");
      return {};
    default:
      return {};
  }
}

QString OscMessageDisplayText(const std::string& message) {
  const QString m = QString::fromStdString(message).trimmed();
  static const QString kSfxPrefix = QStringLiteral("/vell/sfx/");
  if (m.startsWith(kSfxPrefix)) {
    const qsizetype nameEnd = m.indexOf(QLatin1Char('/'), kSfxPrefix.size());
    if (nameEnd < 0) {
      std::fprintf(stderr, "Invalid format: Unable to find the ending '/'\n");
      return m;
    }
    const QString effect = m.mid(kSfxPrefix.size(), nameEnd - kSfxPrefix.size());
    // The blank is sought only behind the slash that ends the name, so blanks within the name do
    // no harm: "/vell/sfx/Heavy Rain/fadeto 5" splits into "Heavy Rain" and "fadeto" and shows
    // "Fade Heavy Rain".
    const qsizetype blank = m.indexOf(QLatin1Char(' '), nameEnd + 1);
    QString action = m.mid(nameEnd + 1, blank < 0 ? -1 : blank - nameEnd - 1);
    // Matters for actions without a replacement below: "mute" shows as "Mute". The test keeps an
    // empty action from being indexed.
    if (!action.isEmpty()) action[0] = action[0].toUpper();
    const QString lower = action.toLower();
    if (lower == QLatin1String("play"))
      action = QString(QChar(0x25B6));
    else if (lower == QLatin1String("stop"))
      action = QString(QChar(0x23F9));
    else if (lower == QLatin1String("fadeto"))
      action = QStringLiteral("Fade");
    return action + QLatin1Char(' ') + effect;
  }
  if (m.startsWith(QLatin1String("/vell/volume"))) return QStringLiteral("Volume Change");
  if (m.startsWith(QLatin1String("/vell/fadeto"))) return QStringLiteral("Fade To...");
  return m;
}

QString EventTypeName(unsigned char code) {
  const auto entry = codes::editNameByVellEventCode.find(code);
  if (entry == codes::editNameByVellEventCode.end()) return {};
  const QString name = QString::fromStdString(entry->second);
  return name == QLatin1String("Fermata") ? QStringLiteral("Skip") : name;
}

EventInfoItem MakeEventInfoItem(const cmn::VellEvent& event) {
  return EventInfoItem{event.start(), event.end(), event.code(), EventValueText(event), event.IsPairedEvent()};
}

}  // namespace vell::qt
