#pragma once
// Text helpers for URLs: RFC 3986 escaping, the traced form of a URL (no query, no
// credentials), redaction of URLs inside error texts, and the scheme checks that keep
// local files and plain http out of downloads. All pure functions, any thread.

#include <string>

class QUrl;

namespace vell::networking {

// Percent-encodes every byte except ASCII letters, digits, "-", ".", "_" and "~",
// as "%" and two upper-case hexadecimal digits.
std::string PercentEscape(const std::string& text);

// scheme "://" host path (decoded): what request traces print. No port, no query,
// no user information.
std::string TracedUrl(const QUrl& url);

// The text with every URL in it cut back to scheme, host and path, so that query
// strings (credentials, signed links) and user information never reach a log.
std::string RedactUrls(const std::string& text);

// True only for http and https: other schemes (file:, qrc:, data:, ...) would copy
// local resources instead of downloading.
bool IsDownloadableUrl(const QUrl& url);

// True only for https with a host: the links of files the service hands out are
// followed only so (a plain http link would bring a file that anyone on the way could
// have replaced).
bool IsHttpsUrl(const QUrl& url);

}  // namespace vell::networking
