/*
 * Turns each API call into one blocking HTTP exchange and the answer into a typed result. Listing
 * and info calls go through Call_, which merges the standard parameters with its own, builds the
 * URL and hands it to PerformRequest_; the editor upload and Test reach that step with parameters
 * of their own. PerformRequest_ gathers the body up to the size cap and passes it to SetMessage,
 * which on status 200 lets ParseMessage_ build the record. Credentials must be set beforehand,
 * since they are read while the parameters are built.
 */
#include "network_api_interface.h"

#include "http_exchange.h"
#include "url_text.h"
#include "web_service_settings.h"

#include <rapidjson/document.h>

#include <QUrl>

#include <chrono>
#include <iostream>
#include <stdexcept>

namespace vell::networking {
namespace {

// Writes the high half of each byte first, two characters per byte: 0x4A becomes "4a". The loop
// variable is unsigned because a negative char would shift to a negative index into kHex.
std::string Hex(const std::string& bytes) {
  static const char* const kHex = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

// Covers every failure but None and Network, the two where a finished reply arrived. A new
// ExchangeFailure value counts as a reply here until it is added to this list.
bool IsNoResponse(detail::ExchangeFailure failure) {
  using detail::ExchangeFailure;
  return failure == ExchangeFailure::TimedOut || failure == ExchangeFailure::Transport || failure == ExchangeFailure::BodyRefused ||
         failure == ExchangeFailure::RedirectRefused || failure == ExchangeFailure::SchemeRefused ||
         failure == ExchangeFailure::Cancelled;
}

// A reply body shown to the operator or written to the trace: whole when short, else
// its start and its size, so a page of HTML or a huge reply never fills a dialog.
std::string ShortenedBody(const std::string& body) {
  constexpr std::size_t kShown = 300;
  if (body.size() <= kShown) return body;
  // With a three-byte character at offsets 299 to 301, byte 300 is a continuation byte, so the cut
  // steps back to 299 and the character is left out entirely.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
  return body.substr(0, cut) + "... (" + std::to_string(body.size()) + " bytes)";
}

}  // namespace

// ---- results ----

void NetworkApiInterface::RequestResultBase::SetMessage(const std::string& body, bool success) {
  // The body must be stored first, because the ParseMessage_ specializations read `message`. With
  // `success` false no record is built, so `data` of a fresh result stays null.
  message = body;
  if (success) ParseMessage_();
}

std::string NetworkApiInterface::RequestResultBase::GetMessageString() const { return message; }

std::string NetworkApiInterface::RequestResultBase::GetDisplayMessage() const {
  // Iterative: a reply nested many thousands deep must not exhaust the stack.
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(message.data(), message.size());
  if (document.HasParseError() || !document.IsObject()) return ShortenedBody(message);
  const auto found = document.FindMember("message");
  if (found == document.MemberEnd() || !found->value.IsString()) return ShortenedBody(message);
  return ShortenedBody(std::string(found->value.GetString(), found->value.GetStringLength()));
}

// SetMessage reaches these specializations through the virtual ParseMessage_. A further record
// type needs its own one here, its declaration in the header and an instantiation below.
template <>
void NetworkApiInterface::RequestResult<FileInfoList>::ParseMessage_() {
  data = std::make_unique<FileInfoList>(ParseFileInfoList(message));
}
template <>
void NetworkApiInterface::RequestResult<ChangelogInfoList>::ParseMessage_() {
  data = std::make_unique<ChangelogInfoList>(ParseChangelogInfoList(message));
}
template <>
void NetworkApiInterface::RequestResult<ChangelogFullInfo>::ParseMessage_() {
  data = std::make_unique<ChangelogFullInfo>(ParseChangelogFullInfo(message));
}
template <>
void NetworkApiInterface::RequestResult<ChangelogInfo>::ParseMessage_() {
  data = std::make_unique<ChangelogInfo>(ParseChangelogInfo(message));
}
template <>
void NetworkApiInterface::RequestResult<ShowInfo>::ParseMessage_() {
  data = std::make_unique<ShowInfo>(ParseShowInfo(message));
}
template <>
void NetworkApiInterface::RequestResult<UploadResult>::ParseMessage_() {
  // The body is not read; the default record only makes `data` non-null after a successful upload.
  data = std::make_unique<UploadResult>();
}

template class NetworkApiInterface::RequestResult<FileInfoList>;
template class NetworkApiInterface::RequestResult<ChangelogInfoList>;
template class NetworkApiInterface::RequestResult<ChangelogFullInfo>;
template class NetworkApiInterface::RequestResult<ChangelogInfo>;
template class NetworkApiInterface::RequestResult<ShowInfo>;
template class NetworkApiInterface::RequestResult<UploadResult>;

std::string NetworkApiInterface::RequestResultBase::GetFailureReason() const {
  // The code is tested before the text: 0 reports the library's own reason, other failures quote
  // the server. A 401 whose JSON message is "expired" gives "The web service answered with status
  // 401: expired".
  if (code == API_SUCCESS) return {};
  if (code == 0) return failure.empty() ? std::string("No response from the web service") : failure;
  const std::string shown = GetDisplayMessage();
  return "The web service answered with status " + std::to_string(code) +
         (shown.empty() ? std::string() : ": " + shown);
}

// ---- client ----

NetworkApiInterface::NetworkApiInterface(const std::string& baseUrl) : baseUrl_(baseUrl) {}

std::string NetworkApiInterface::DefaultBaseUrl() { return CurrentWebServiceSettings().baseUrl; }

// Leaves editorCode_ as it was, so a code set earlier through the longer overload still serves
// editor calls.
void NetworkApiInterface::SetAccountCredentials(const std::string& credentials, int accountType) {
  SetCredentialHash_(credentials);
  SetAccountType_(accountType);
}

void NetworkApiInterface::SetAccountCredentials(const std::string& credentials,
                                                const std::string& editorCode, int accountType) {
  SetCredentialHash_(credentials);
  SetEditorCode_(editorCode);
  SetAccountType_(accountType);
}

void NetworkApiInterface::SetCredentialHash_(const std::string& credentials) { credentials_ = credentials; }
void NetworkApiInterface::SetEditorCode_(const std::string& editorCode) { editorCode_ = editorCode; }
void NetworkApiInterface::SetAccountType_(int accountType) { accountType_ = accountType; }

std::string NetworkApiInterface::Escape(const std::string& text) const { return PercentEscape(text); }

// Built afresh for each call, so the timestamp is current. An editor call without a code throws
// here, before a URL is built or anything is sent.
std::map<std::string, std::string> NetworkApiInterface::GetStandardParams_(bool editorCall) const {
  std::map<std::string, std::string> params;
  params["hash"] = Hex(credentials_);
  params["type"] = std::to_string(accountType_);
  params["timestamp"] = GetTimestampStr_();
  if (editorCall) {
    if (editorCode_.empty()) throw std::runtime_error("Editor call made without including Editor Code.");
    params["director_code"] = Hex(editorCode_);
  }
  return params;
}

std::string NetworkApiInterface::GetTimestampStr_() const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(seconds.count());
}

// The map yields ascending keys, so the standard ones come as hash, timestamp, type. The first is
// preceded by "?", later ones by "&"; an empty map leaves the URL without a query.
std::string NetworkApiInterface::ConstructUrl_(const std::string& base, const std::string& endpoint,
                                               const std::map<std::string, std::string>& params) const {
  std::string url = base + "/" + Escape(endpoint);
  const char* separator = "?";
  for (const auto& [key, value] : params) {
    url += separator;
    url += Escape(key) + "=" + Escape(value);
    separator = "&";
  }
  return url;
}

std::string NetworkApiInterface::ConstructUrl_(const std::string& endpoint,
                                               const std::map<std::string, std::string>& params) const {
  return ConstructUrl_(baseUrl_, endpoint, params);
}

void NetworkApiInterface::PerformRequest_(const std::string& url, RequestResultBase& result,
                                          RequestMethod method, const std::uint8_t* body,
                                          std::uint64_t length) {
  // ConstructUrl_ puts "/" after the base, so an empty base gives "/getshowinfo?..." and is
  // recognised by its first character.
  if (url.empty() || url.front() == '/') {
    // The base address is empty: said plainly, instead of a request to ":///endpoint".
    result.code = 0;
    result.SetMessage(std::string(), false);
    result.failure = kNoAddressReason;
    return;
  }
  const WebServiceSettings settings = CurrentWebServiceSettings();
  detail::ExchangeRequest request;
  request.url = QUrl(QString::fromStdString(url), QUrl::TolerantMode);
  request.post = method == POST;
  request.contentType = "application/octet-stream";
  request.deadline = settings.apiTimeout;
  request.cancel = cancel_;
  // Requests from Call_ pass null and 0: a POST with an empty body, since their parameters are all
  // in the URL.
  if (request.post && body && length > 0) {
    request.body = QByteArray(reinterpret_cast<const char*>(body), static_cast<qsizetype>(length));
  }

  std::cout << "Performing Network Request " << TracedUrl(request.url) << " ("
            << (request.post ? "POST" : "GET") << ")" << std::endl;

  std::string reply;
  const std::uint64_t cap = settings.apiReplyMaxBytes;
  const detail::ExchangeOutcome outcome =
      detail::RunExchange(request, [&](const char* data, std::int64_t size) {
        // Checked before appending, so `reply` never exceeds the cap. With a cap of 10 and 8 bytes
        // held, 2 more are taken but 3 more are refused, which ends the exchange as BodyRefused.
        if (reply.size() + static_cast<std::uint64_t>(size) > cap) return false;
        reply.append(data, static_cast<std::size_t>(size));
        return true;
      });
  // A partial body, or a status that did arrive, is dropped here. HTTP errors such as 401 pass on
  // below instead and keep their code and body, unparsed, for GetDisplayMessage.
  if (IsNoResponse(outcome.failure)) {
    result.code = 0;
    result.SetMessage(std::string(), false);
    result.failure = outcome.failure == detail::ExchangeFailure::TimedOut
                         ? "No answer from the web service in time"
                         : "No response from the web service" +
                               (outcome.errorText.empty() ? std::string() : " (" + outcome.errorText + ")");
    return;
  }
  result.code = outcome.status;
  result.SetMessage(reply, result.code == API_SUCCESS);
}

template <typename T>
NetworkApiInterface::RequestResult<T> NetworkApiInterface::Call_(
    const std::string& endpoint, std::map<std::string, std::string> params) {
  std::map<std::string, std::string> all = GetStandardParams_(false);
  // merge moves over only the keys that `all` lacks, so a call's own parameter cannot replace
  // hash, type or timestamp.
  all.merge(params);
  const std::string url = ConstructUrl_(endpoint, all);
  RequestResult<T> result;
  PerformRequest_(url, result, POST, nullptr, 0);
  return result;
}

NetworkApiInterface::RequestResult<FileInfoList> NetworkApiInterface::GetAllShowFiles() {
  return Call_<FileInfoList>("getallshowfiles", {});
}

NetworkApiInterface::RequestResult<FileInfoList> NetworkApiInterface::GetAllArborDeckFiles() {
  return Call_<FileInfoList>("getarbordeckfiles", {});
}

NetworkApiInterface::RequestResult<ChangelogInfoList> NetworkApiInterface::GetAvailableLogs() {
  return Call_<ChangelogInfoList>("getavailablelogs", {});
}

NetworkApiInterface::RequestResult<ChangelogFullInfo> NetworkApiInterface::GetChangelogLinkByVersion(
    std::uint8_t major, std::uint8_t minor) {
  // to_string promotes the 8-bit numbers to int, so version 3 is sent as "3" and not as the
  // character with that code.
  return Call_<ChangelogFullInfo>(
      "getchangeloglinkbyversion",
      {{"major_version", std::to_string(major)}, {"minor_version", std::to_string(minor)}});
}

NetworkApiInterface::RequestResult<ChangelogInfo> NetworkApiInterface::GetLatestLog() {
  return Call_<ChangelogInfo>("getlatestlog", {});
}

NetworkApiInterface::RequestResult<ShowInfo> NetworkApiInterface::GetShowInfo() {
  return Call_<ShowInfo>("getshowinfo", {});
}

NetworkApiInterface::RequestResult<UploadResult> NetworkApiInterface::SendChangelogBytes_(
    const std::uint8_t* body, std::size_t size, std::uint8_t major, std::uint8_t minor) {
  // Unlike Call_, this asks for the editor parameters. The version keys are version_major and
  // version_minor here, but major_version and minor_version in GetChangelogLinkByVersion; the two
  // spellings are not interchangeable in this code.
  std::map<std::string, std::string> params = GetStandardParams_(true);
  params["version_major"] = std::to_string(major);
  params["version_minor"] = std::to_string(minor);
  const std::string url = ConstructUrl_("sendchangelogbyversion", params);
  RequestResult<UploadResult> result;
  PerformRequest_(url, result, POST, body, size);
  return result;
}

NetworkApiInterface::RequestResultBase NetworkApiInterface::Test() {
  // Bypasses baseUrl_ and GetStandardParams_, so the client's own base address plays no part, and
  // neither account type nor timestamp is sent. The result is the base class, whose ParseMessage_
  // does nothing: status 200 just stores the body.
  const std::string url =
      ConstructUrl_(CurrentWebServiceSettings().testBaseUrl, "test", {{"hash", Hex(credentials_)}});
  RequestResultBase result;
  PerformRequest_(url, result, GET, nullptr, 0);
  return result;
}

}  // namespace vell::networking
