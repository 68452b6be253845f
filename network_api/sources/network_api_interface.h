#pragma once
// Client of version 1 of the maker's web API.
//
// Every call builds one URL (base URL, "/", endpoint, "?" and the query parameters in
// ascending key order, each key and value percent-escaped), sends one request and
// blocks the calling thread in a local event loop (so it keeps handling its other
// events) until the reply has finished, the API time-out of the settings has passed,
// or the reply grew past the API reply cap. A time-out, a refused redirect, an
// oversized reply or a failed connection reads as "no response": code 0, no record.
// Only status 200 is success: then `data` holds the record parsed from the body.
//
// Credentials travel in the query string and are never printed: the request trace
// shows scheme, host and path only.
//
// Ownership and threads: a client holds only its base URL and credentials, is
// copyable, has no lock and is used from one thread at a time; each call creates and
// destroys its own network objects, so clients on different threads share nothing.
// Throws std::runtime_error only for an editor call without an editor code.
//
// Cancelling: with a cancel flag set (SetCancelFlag), a request whose flag turns true
// ends at once as "no response"; the flag must outlive the client's calls.

#include "network_api_records.h"
#include "vell/core/data_vector.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vell::networking {

class NetworkApiInterface {
 public:
  // The reason of every call made without a base address: nothing is sent.
  static constexpr const char* kNoAddressReason =
      "No web service address is set (general_settings.vell, [web_service])";
  static constexpr int API_SUCCESS = 200;
  static constexpr int API_BAD_REQUEST = 400;
  static constexpr int API_UNAUTHORIZED = 401;

  enum RequestMethod { GET = 0, POST = 1 };

  // The result of one request: the HTTP status (0 without a response) and the raw body.
  class RequestResultBase {
   public:
    RequestResultBase() = default;
    RequestResultBase(const RequestResultBase&) = default;
    RequestResultBase& operator=(const RequestResultBase&) = default;
    RequestResultBase(RequestResultBase&& other) noexcept
        : code(other.code), message(std::move(other.message)), failure(std::move(other.failure)) {
      other.message.clear();
      other.failure.clear();
    }
    RequestResultBase& operator=(RequestResultBase&& other) noexcept {
      code = other.code;
      message = std::move(other.message);
      failure = std::move(other.failure);
      other.message.clear();
      other.failure.clear();
      return *this;
    }

    // Stores the body; parses it into the record when `success` is true.
    void SetMessage(const std::string& body, bool success);
    std::string GetMessageString() const;
    // The body's JSON "message" string when it has one, else the whole body; a text
    // longer than 300 bytes is cut there and ends with "... (<size> bytes)".
    std::string GetDisplayMessage() const;
    // Why the call did not succeed, for the operator: without a response the library's
    // reason (no address set, time-out, connection failure), else the status and the
    // display message. Empty after success.
    std::string GetFailureReason() const;

    int code = 0;
    std::string message;
    std::string failure;  // the library's reason when no response arrived (code 0)

   protected:
    virtual void ParseMessage_() {}
  };

  template <typename T>
  class RequestResult : public RequestResultBase {
   public:
    std::unique_ptr<T> data;

   protected:
    void ParseMessage_() override;
  };

  // `baseUrl` is used unchanged, without a trailing "/"; by default the installed
  // settings' base URL.
  explicit NetworkApiInterface(const std::string& baseUrl = DefaultBaseUrl());

  // `credentials` and `editorCode` are byte strings, sent as lower-case hexadecimal.
  void SetAccountCredentials(const std::string& credentials, int accountType);
  // Requests end as "no response" once *cancel is true; null: never cancelled.
  void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  void SetAccountCredentials(const std::string& credentials, const std::string& editorCode,
                             int accountType);
  // The same from the byte buffers of CurrentShow.
  void SetAccountCredentials(const vell::core::DataVector& credentials, int accountType) {
    SetAccountCredentials(credentials.ToString(), accountType);
  }
  void SetAccountCredentials(const vell::core::DataVector& credentials,
                             const vell::core::DataVector& editorCode, int accountType) {
    SetAccountCredentials(credentials.ToString(), editorCode.ToString(), accountType);
  }

  std::string Escape(const std::string& text) const;

  RequestResult<FileInfoList> GetAllShowFiles();
  RequestResult<FileInfoList> GetAllArborDeckFiles();
  RequestResult<ChangelogInfoList> GetAvailableLogs();
  RequestResult<ChangelogFullInfo> GetChangelogLinkByVersion(std::uint8_t major, std::uint8_t minor);
  RequestResult<ChangelogInfo> GetLatestLog();
  RequestResult<ShowInfo> GetShowInfo();
  // Editor call: needs the editor code. `body` is any byte buffer with data() and size().
  template <typename Bytes>
  RequestResult<UploadResult> SendChangelogByVersion(const Bytes& body, std::uint8_t major,
                                                     std::uint8_t minor) {
    return SendChangelogBytes_(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(),
                               major, minor);
  }
  // GET "test" on the test host of the settings with the single parameter "hash".
  RequestResultBase Test();

  static std::string DefaultBaseUrl();

 private:
  void SetCredentialHash_(const std::string& credentials);
  void SetEditorCode_(const std::string& editorCode);
  void SetAccountType_(int accountType);

  std::map<std::string, std::string> GetStandardParams_(bool editorCall) const;
  std::string GetTimestampStr_() const;
  std::string ConstructUrl_(const std::string& base, const std::string& endpoint,
                            const std::map<std::string, std::string>& params) const;
  std::string ConstructUrl_(const std::string& endpoint,
                            const std::map<std::string, std::string>& params) const;
  void PerformRequest_(const std::string& url, RequestResultBase& result, RequestMethod method,
                       const std::uint8_t* body, std::uint64_t length);

  template <typename T>
  RequestResult<T> Call_(const std::string& endpoint, std::map<std::string, std::string> params);
  RequestResult<UploadResult> SendChangelogBytes_(const std::uint8_t* body, std::size_t size,
                                                  std::uint8_t major, std::uint8_t minor);

  std::string baseUrl_;
  std::string credentials_;
  std::string editorCode_;
  int accountType_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
};

// Each record's parser lives in the library.
template <> void NetworkApiInterface::RequestResult<FileInfoList>::ParseMessage_();
template <> void NetworkApiInterface::RequestResult<ChangelogInfoList>::ParseMessage_();
template <> void NetworkApiInterface::RequestResult<ChangelogFullInfo>::ParseMessage_();
template <> void NetworkApiInterface::RequestResult<ChangelogInfo>::ParseMessage_();
template <> void NetworkApiInterface::RequestResult<ShowInfo>::ParseMessage_();
template <> void NetworkApiInterface::RequestResult<UploadResult>::ParseMessage_();

}  // namespace vell::networking
