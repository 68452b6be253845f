#include "rich_text.h"

namespace vell::qt {

QString EscapeOutsideText(const QString& outsideText) {
  QString escaped = outsideText.toHtmlEscaped();
  escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return escaped;
}

std::string EscapeOutsideText(const std::string& outsideText) {
  return EscapeOutsideText(QString::fromStdString(outsideText)).toStdString();
}

QString RichMessage(const QString& message) {
  QString body = message;
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<qt>") + body + QStringLiteral("</qt>");
}

std::string RichMessage(const std::string& message) {
  return RichMessage(QString::fromStdString(message)).toStdString();
}

}  // namespace vell::qt
