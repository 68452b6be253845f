#pragma once

// Building the text of a message dialog, which renders markup and opens links.
//
// Text that comes from outside the program (exception texts, server messages, file, show and
// device names) goes through EscapeOutsideText before it joins a message, so that a "<b>" or
// an "<a href=...>" inside it shows as typed and never becomes markup or a link. A message
// that holds escaped text is then passed through RichMessage, because the dialog decides
// between plain and rich text from the message's first line only; RichMessage marks the whole
// message as rich text and keeps its line breaks.
//
// Plain functions, any thread.

#include <QString>

#include <string>

namespace vell::qt {

QString EscapeOutsideText(const QString& outsideText);
std::string EscapeOutsideText(const std::string& outsideText);

QString RichMessage(const QString& message);
std::string RichMessage(const std::string& message);

// The message with a paragraph of the program's own words added at its end, in the
// message's own format (rich or plain), as the dialog will read it.
std::string WithClosingParagraph(const std::string& message, const std::string& paragraph);
// What the message says, without its markup: for a line of a log.
std::string MessageAsPlainText(const std::string& message);

}  // namespace vell::qt
