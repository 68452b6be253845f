/*
 * Escapes, shortens and checks URLs without keeping state between calls. One shortening function
 * rebuilds the text from a parsed QUrl, while the other finds URLs by pattern inside free text.
 */
#include "url_text.h"

#include <QRegularExpression>
#include <QUrl>

namespace vell::networking {

std::string PercentEscape(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size() * 3);
  // Unsigned matters: a byte such as 0xC3 held in a signed char would be negative, and the shift
  // below would index outside kHex.
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      // High half first: a space, 0x20, becomes "%20".
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 0x0F]);
    }
  }
  return escaped;
}

std::string TracedUrl(const QUrl& url) {
  return (url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded) +
          url.path(QUrl::FullyDecoded))
      .toStdString();
}

std::string RedactUrls(const std::string& text) {
  // A scheme, "://", optional user information, then everything up to a query or
  // fragment, which is dropped together with the user information.
  static const QRegularExpression url(
      QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)(?:[^\s/?#@"'<>]*@)?([^\s?#"'<>]*)(?:[?#][^\s"'<>]*)?)"));
  QString redacted = QString::fromStdString(text);
  // Only the scheme and the host with its path are captured, so the rest vanishes: after the
  // scheme, "u:p@host:81/a?k=1" is cut to "host:81/a", port kept.
  redacted.replace(url, QStringLiteral("\\1\\2"));
  return redacted.toStdString();
}

bool IsDownloadableUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

bool IsHttpsUrl(const QUrl& url) {
  return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

}  // namespace vell::networking
