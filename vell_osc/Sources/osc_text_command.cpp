/*
 * Builds an OSC message in two passes: the text is first split into typed arguments, then the type
 * tags and the argument data are written from that same list, which keeps their order and number
 * in step.
 */
#include "osc_text_command.h"

#include <QtEndian>
#include <cstring>
#include <variant>
#include <vector>

#include "osc_param.h"

namespace vell::osc {

namespace {

using Argument = std::variant<int32_t, float, QString>;

// The terminating zero is always added before padding, so "abc" takes 4 bytes but "abcd" takes 8.
void AppendPaddedString(QByteArray& out, const QByteArray& utf8) {
  out.append(utf8);
  out.append('\0');
  while (out.size() % 4 != 0) out.append('\0');
}

void AppendWord(QByteArray& out, uint32_t word) {
  char bytes[4];
  qToBigEndian(word, bytes);
  out.append(bytes, 4);
}

// Integer is tried before float: "5" becomes an int32, "0.5" a float32, and "3000000000", too
// large for int, a float32.
Argument ScalarArgument(const QString& token) {
  bool ok = false;
  const int asInt = token.toInt(&ok, 10);
  if (ok) return int32_t(asInt);
  const float asFloat = token.toFloat(&ok);
  if (ok) return asFloat;
  return token;
}

// Runs of spaces add no empty arguments. A closing quote always adds one, so "" gives an empty
// string and "5" in quotes stays text.
std::vector<Argument> SplitArguments(const QString& rest) {
  std::vector<Argument> arguments;
  bool atSeparator = true;
  bool quoted = false;
  QString token;
  for (const QChar c : rest) {
    if (c == u' ' && atSeparator && !quoted) continue;
    if (c == u'"') {
      if (!quoted) {
        quoted = true;
        atSeparator = false;
      } else {
        arguments.emplace_back(token);
        token.clear();
        quoted = false;
        atSeparator = true;
      }
    } else if (c == u' ' && !quoted) {
      arguments.push_back(ScalarArgument(token));
      token.clear();
      atSeparator = true;
    } else {
      token.append(c);
      atSeparator = false;
    }
  }
  // An unclosed quote still yields its text as a string argument.
  if (!token.isEmpty()) arguments.push_back(quoted ? Argument(token) : ScalarArgument(token));
  return arguments;
}

}  // namespace

QByteArray EncodeTextCommand(const QString& text) {
  if (text.isEmpty()) return {};
  const qsizetype space = text.indexOf(u' ');
  const QString address = space < 0 ? text : text.left(space);
  const QString rest = space < 0 ? QString() : text.mid(space + 1);

  QByteArray out;
  AppendPaddedString(out, address.toUtf8());

  const std::vector<Argument> arguments = SplitArguments(rest);
  if (arguments.empty()) return out;

  std::vector<int> types;
  for (const Argument& argument : arguments)
    types.push_back(argument.index() == 0 ? kOscInt32 : argument.index() == 1 ? kOscFloat32 : kOscString);
  AppendPaddedString(out, QByteArray::fromStdString(TypeTagString(types)));

  for (const Argument& argument : arguments) {
    if (const int32_t* i = std::get_if<int32_t>(&argument)) {
      AppendWord(out, static_cast<uint32_t>(*i));
    } else if (const float* f = std::get_if<float>(&argument)) {
      uint32_t word;
      // Copies the float's bits unchanged, so that AppendWord can put them in big-endian order
      // like an integer.
      std::memcpy(&word, f, sizeof word);
      AppendWord(out, word);
    } else {
      AppendPaddedString(out, std::get<QString>(argument).toUtf8());
    }
  }
  return out;
}

}  // namespace vell::osc
