/*
 * Converts message text between plain and rich form. EscapeOutsideText makes text literal,
 * RichMessage marks a finished message as rich, and the last two functions use Qt::mightBeRichText
 * to tell which form they were given.
 */
#include "rich_text.h"

#include <QTextDocument>
#include <QTextDocumentFragment>

namespace vell::qt {

QString EscapeOutsideText(const QString& outsideText) {
  // Escaping comes first, or the break tags added below would be escaped too.
  QString escaped = outsideText.toHtmlEscaped();
  escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return escaped;
}

std::string EscapeOutsideText(const std::string& outsideText) {
  return EscapeOutsideText(QString::fromStdString(outsideText)).toStdString();
}

// Markup in the message is kept, not escaped. The outer tag makes Qt recognise the message as rich
// even when it has no other.
QString RichMessage(const QString& message) {
  QString body = message;
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<qt>") + body + QStringLiteral("</qt>");
}

std::string RichMessage(const std::string& message) {
  return RichMessage(QString::fromStdString(message)).toStdString();
}

std::string WithClosingParagraph(const std::string& message, const std::string& paragraph) {
  const QString text = QString::fromStdString(message);
  const QString added = QString::fromStdString(paragraph);
  if (!Qt::mightBeRichText(text)) return (text + QStringLiteral("\n\n") + added).toStdString();
  QString rich = text;
  const QString end = QStringLiteral("</qt>");
  // The paragraph goes inside the closing tag: with two letters between the tags, 11 - 5 puts it
  // at 6.
  const qsizetype at = rich.endsWith(end) ? rich.size() - end.size() : rich.size();
  rich.insert(at, QStringLiteral("<br><br>") + EscapeOutsideText(added));
  return rich.toStdString();
}

std::string MessageAsPlainText(const std::string& message) {
  const QString text = QString::fromStdString(message);
  // Plain text must skip the HTML parser, which would collapse its line breaks and spaces.
  if (!Qt::mightBeRichText(text)) return message;
  return QTextDocumentFragment::fromHtml(text).toPlainText().toStdString();
}

}  // namespace vell::qt
