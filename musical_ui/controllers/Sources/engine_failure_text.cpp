#include "engine_failure_text.h"

#include <QRegularExpression>
#include <QString>

#include <iostream>
#include <vector>

namespace vell::qt {

namespace {

// The engine's form up to its code; the file is a source path as the compiler names it ("?"
// when unknown). Capture 1 is the code.
constexpr char kSourceAndCode[] =
    R"((?:\[ERROR\] )?(?:\S*\.(?:c|cc|cpp|cxx|h|hh|hpp)|\?) line \d+: Error (-?\d+))";

// The whole text in that form; capture 2 is the step.
const QRegularExpression& WholeForm() {
  static const QRegularExpression form(QLatin1Char('^') + QLatin1String(kSourceAndCode) +
                                       QLatin1String(R"((?: (.*))?\.$)"));
  return form;
}

// The form inside a longer text: its step ends at the first full stop that ends a sentence.
const QRegularExpression& InnerForm() {
  static const QRegularExpression form(QLatin1String(kSourceAndCode) + QLatin1String(R"((?: ([^\n]*?))?\.(?=\s|$))"));
  return form;
}

QString WholeText(const QString& asked, const QString& code, const QString& step) {
  if (!asked.isEmpty()) {
    return step.isEmpty() ? QStringLiteral("%1 failed (error %2).").arg(asked, code)
                          : QStringLiteral("%1 failed: %2 (error %3).").arg(asked, step, code);
  }
  if (step.isEmpty()) return QStringLiteral("The audio engine failed (error %1).").arg(code);
  return QStringLiteral("%1%2 failed (error %3).").arg(step.left(1).toUpper(), step.mid(1), code);
}

}  // namespace

std::string OperatorFailureText(const std::string& asked, const std::string& text) {
  const QString original = QString::fromStdString(text);
  QString shown;
  if (const QRegularExpressionMatch whole = WholeForm().match(original.trimmed()); whole.hasMatch()) {
    shown = WholeText(QString::fromStdString(asked), whole.captured(1), whole.captured(2));
  } else {
    std::vector<QRegularExpressionMatch> inner;
    for (QRegularExpressionMatchIterator found = InnerForm().globalMatch(original); found.hasNext();)
      inner.push_back(found.next());
    if (inner.empty()) return text;
    shown = original;
    // From the end, so that each replacement leaves the positions before it in place.
    for (auto match = inner.rbegin(); match != inner.rend(); ++match) {
      const QString step = match->captured(2);
      const QString code = match->captured(1);
      shown.replace(match->capturedStart(), match->capturedLength(),
                    step.isEmpty() ? QStringLiteral("error %1.").arg(code)
                                   : QStringLiteral("%1 (error %2).").arg(step, code));
    }
  }
  std::cerr << (asked.empty() ? std::string("Audio engine failure") : asked + " failed") << ": " << text
            << std::endl;
  return shown.toStdString();
}

}  // namespace vell::qt
