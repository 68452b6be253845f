/*
 * Sends bearer-token GET requests for paged listings and fills typed results from the JSON that
 * comes back. FileList and SecureLinks each build a query, resolve their endpoint against the base
 * URL and call PerformRequest_, which runs one blocking exchange and hands status and body to the
 * result. Result::Response parses the body and calls the derived ExtractResponseJson_, which reads
 * the page fields and lets each entry fill itself through ParseFromJson. The token must be set
 * before the call that uses it.
 */
#include "network_api_interface2.h"

#include "http_exchange.h"
#include "url_text.h"
#include "web_service_settings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonParseError>

#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vell::networking {
namespace {

// Gives UTC or an invalid QDateTime: 12:00 with offset +02:00 becomes 10:00, while a text without
// an offset is first taken as local time.
QDateTime ReadDate(const QJsonValue& value) {
  if (!value.isString()) return {};
  QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  if (!date.isValid()) date = QDateTime::fromString(value.toString(), Qt::ISODate);
  return date.isValid() ? date.toUTC() : QDateTime();
}

using QueryItems = std::vector<std::pair<std::string, std::string>>;

QueryItems ListingQuery(int page, int size) {
  return {{"page", std::to_string(page)}, {"size", std::to_string(size)}, {"ordering", "-upload_date"}};
}

// Every key and value fully percent-encoded: left to Qt, a "+" would travel bare and
// reach the server as a space, so a package name holding one would name another.
QString EncodeQuery(const QueryItems& items) {
  std::string text;
  for (const auto& [key, value] : items) {
    if (!text.empty()) text += '&';
    text += PercentEscape(key) + '=' + PercentEscape(value);
  }
  return QString::fromStdString(text);
}

}  // namespace

// ---- results ----

void Result::Response(const QByteArray& body) {
  response_ = body;
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || (!json.isObject() && !json.isArray())) return;
  // Must be set before the hook runs, because the derived classes read it through ResponseJson().
  // What the hook throws passes through here and PerformRequest_ to the caller of FileList or
  // SecureLinks.
  responseJson_ = json;
  ExtractResponseJson_();
}

// A field that is absent, null or of another JSON type keeps the value it had, so parse into a
// fresh object. A number that is no whole int is different: toInt yields 0 for 2.5, and that 0 is
// stored.
void FileResult::ParseFromJson(const QJsonObject& object) {
  if (object.value("file_uuid").isString()) fileUuid_ = object.value("file_uuid").toString();
  if (object.value("file_name").isString()) fileName_ = object.value("file_name").toString();
  if (object.value("version_major").isDouble()) versionMajor_ = object.value("version_major").toInt();
  if (object.value("version_minor").isDouble()) versionMinor_ = object.value("version_minor").toInt();
  if (object.value("active").isBool()) active_ = object.value("active").toBool();
  if (object.value("file_type").isString()) fileType_ = object.value("file_type").toString();
  // toInteger reads 64 bits; a size of 3000000000 is beyond int, and toInt would give 0.
  if (object.value("file_size").isDouble()) fileSize_ = object.value("file_size").toInteger();
  if (object.value("file_date").isString()) fileDate_ = ReadDate(object.value("file_date"));
  if (object.value("created_date").isString()) createdDate_ = ReadDate(object.value("created_date"));
}

// Follows the rules of FileResult::ParseFromJson. The checksum and its type are only stored as
// text here; nothing is compared with them.
void FileLink::ParseFromJson(const QJsonObject& object) {
  if (object.value("file_uuid").isString()) fileUuid_ = object.value("file_uuid").toString();
  if (object.value("file_name").isString()) fileName_ = object.value("file_name").toString();
  if (object.value("uploaded_file").isString()) uploadedFile_ = object.value("uploaded_file").toString();
  if (object.value("version_major").isDouble()) versionMajor_ = object.value("version_major").toInt();
  if (object.value("version_minor").isDouble()) versionMinor_ = object.value("version_minor").toInt();
  if (object.value("file_type").isString()) fileType_ = object.value("file_type").toString();
  if (object.value("file_size").isDouble()) fileSize_ = object.value("file_size").toInteger();
  if (object.value("file_date").isString()) fileDate_ = ReadDate(object.value("file_date"));
  if (object.value("created_date").isString()) createdDate_ = ReadDate(object.value("created_date"));
  if (object.value("checksum").isString()) checksum_ = object.value("checksum").toString();
  if (object.value("checksum_type").isString()) checksumType_ = object.value("checksum_type").toString();
}

void FileListResult::ExtractResponseJson_() {
  const QJsonDocument& json = ResponseJson();
  if (!json.isObject()) throw std::runtime_error("FileList Response is not a valid JSON object.");
  const QJsonObject top = json.object();
  if (top.value("count").isDouble()) total_ = top.value("count").toInt();
  if (top.value("next").isString()) next_ = top.value("next").toString();
  if (top.value("previous").isString()) previous_ = top.value("previous").toString();
  const QJsonValue results = top.value("results");
  // An error object without "results" ends here with the list empty in a fresh result, so ask
  // Success() before reading an empty list as "no files".
  if (!results.isArray()) return;
  QList<FileResult> files;
  for (const QJsonValue& entry : results.toArray()) {
    // Skipped entries shorten the list, while total_ keeps the server's count.
    if (!entry.isObject()) continue;
    FileResult file;
    file.ParseFromJson(entry.toObject());
    files.append(file);
  }
  files_ = files;
}

void SecureLinksResult::ExtractResponseJson_() {
  const QJsonDocument& json = ResponseJson();
  if (!json.isObject()) throw std::runtime_error("SecureLinks Response is not a valid JSON object.");
  const QJsonObject top = json.object();
  if (top.value("count").isDouble()) total_ = top.value("count").toInt();
  if (top.value("next").isString()) next_ = top.value("next").toString();
  if (top.value("previous").isString()) previous_ = top.value("previous").toString();
  const QJsonValue results = top.value("results");
  if (!results.isArray()) return;
  QList<FileLink> links;
  for (const QJsonValue& entry : results.toArray()) {
    if (!entry.isObject()) continue;
    FileLink link;
    link.ParseFromJson(entry.toObject());
    links.append(link);
  }
  links_ = links;
}

// ---- client ----

NetworkApiInterface2::NetworkApiInterface2(const QString& clientType, const QString& baseUrl)
    : baseUrl_(QUrl(baseUrl, QUrl::TolerantMode)), clientType_(clientType) {}

// Resolving replaces whatever follows the last "/" of the base path: "/api/v2/" gives
// "/api/v2/license-files/filelist/", but "/api/v2" gives "/api/license-files/filelist/".
QUrl NetworkApiInterface2::ConstructUrl_(const QUrl& relative) const { return baseUrl_.resolved(relative); }

FileListResult NetworkApiInterface2::FileList(int page, int size, ListingType type,
                                              const std::string& package) {
  QUrl url = ConstructUrl_(QUrl(QStringLiteral("license-files/filelist/")));
  QueryItems query = ListingQuery(page, size);
  query.emplace_back("type", type == Show ? "show" : "package");
  // For a Show listing the `package` argument is ignored.
  if (type == Package) query.emplace_back("package", package);
  url.setQuery(EncodeQuery(query), QUrl::StrictMode);
  FileListResult result;
  PerformRequest_(url, result, GET, {{"Authorization", "Bearer " + token_}}, {});
  return result;
}

SecureLinksResult NetworkApiInterface2::SecureLinks(const QList<QString>& fileUuids, int page, int size) {
  QUrl url = ConstructUrl_(QUrl(QStringLiteral("license-files/securelinks/")));
  QueryItems query = ListingQuery(page, size);
  // Each id becomes an item of its own under the same key, so two ids give the key twice and an
  // empty list gives none.
  for (const QString& uuid : fileUuids) query.emplace_back("file_uuids[]", uuid.toStdString());
  url.setQuery(EncodeQuery(query), QUrl::StrictMode);
  SecureLinksResult result;
  PerformRequest_(url, result, GET, {{"Authorization", "Bearer " + token_}}, {});
  return result;
}

void NetworkApiInterface2::PerformRequest_(const QUrl& url, Result& result, RequestMethod method,
                                           const QMap<QString, QString>& headers, const QByteArray& body) {
  const WebServiceSettings settings = CurrentWebServiceSettings();
  std::cout << "Performing request " << url.toString().toStdString() << std::endl;
  QElapsedTimer timer;
  timer.start();

  detail::ExchangeRequest request;
  request.url = url;
  request.post = method == POST;
  request.contentType = "application/json";
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    request.rawHeaders.append({it.key().toUtf8(), it.value().toUtf8()});
  }
  if (request.post) request.body = body;
  // deadlineKind stays Total and cancel stays null: a reply still arriving is cut off at the
  // time-out, and no flag can end the call earlier.
  request.deadline = settings.apiTimeout;

  QByteArray reply;
  const std::uint64_t cap = settings.apiReplyMaxBytes;
  const detail::ExchangeOutcome outcome =
      detail::RunExchange(request, [&](const char* data, std::int64_t size) {
        // A reply of exactly the cap is accepted; the first piece that would pass it is refused
        // whole, and the exchange ends as BodyRefused.
        if (static_cast<std::uint64_t>(reply.size()) + static_cast<std::uint64_t>(size) > cap) return false;
        reply.append(data, size);
        return true;
      });
  using detail::ExchangeFailure;
  // None and Network are the outcomes with a finished reply, so an error status such as 404 keeps
  // its code and body.
  const bool noResponse = outcome.failure != ExchangeFailure::None && outcome.failure != ExchangeFailure::Network;
  result.Code(noResponse ? 0 : outcome.status);
  // The empty body fails to parse and so never reaches ExtractResponseJson_: a call without a
  // response returns code 0 instead of throwing.
  result.Response(noResponse ? QByteArray() : reply);
  std::cout << "Request completed in " << timer.elapsed() << " ms." << std::endl;
}

}  // namespace vell::networking
