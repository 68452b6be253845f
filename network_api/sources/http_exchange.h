#pragma once
// Internal: one blocking HTTP exchange, the common ground of the API clients and the
// downloaders. The calling thread waits in a local event loop (so it keeps handling
// its other events) until the reply has finished, the deadline has passed, the body
// sink refused more data, or a redirect was refused.
//
// Safety it gives every caller: only http and https URLs are fetched; redirects are
// followed only from https to https, at most 5 hops, and a request that carries an
// "Authorization" header follows none to another origin; TLS is always verified, against
// the system's authorities plus the CA file of the settings; error texts have their
// URLs redacted (a certificate the handshake refused is named with the reasons). The
// body is handed to the sink as it arrives, never held whole.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vell::networking::detail {

enum class ExchangeFailure {
  None,             // finished without error (the status may still be anything)
  Network,          // an HTTP error status (4xx, 5xx): the whole reply arrived
  Transport,        // the connection or the protocol broke down (reset, TLS, cut short)
  TimedOut,         // the deadline passed first
  BodyRefused,      // the sink returned false (too large, or the file write failed)
  RedirectRefused,  // a redirect that is not https to https
  Cancelled,        // the caller's cancel flag was set; not a failure of the service
  SchemeRefused,    // the URL is not http or https; nothing was sent
};

struct ExchangeOutcome {
  int status = 0;              // HTTP status, 0 when none arrived
  ExchangeFailure failure = ExchangeFailure::None;
  int networkError = 0;        // QNetworkReply::NetworkError for Network
  std::string errorText;       // redacted description of the failure
  std::int64_t declaredLength = -1;  // the reply's Content-Length, -1 without one
};

struct ExchangeRequest {
  QUrl url;
  bool post = false;
  QByteArray contentType;                            // empty: no Content-Type header
  QList<QPair<QByteArray, QByteArray>> rawHeaders;   // sent in this order
  QByteArray body;                                   // POST only
  std::chrono::milliseconds deadline{30000};
  // Total: the exchange ends as TimedOut once `deadline` has passed since it began.
  // Idle: once `deadline` has passed without a byte of the reply arriving, so a reply
  // that keeps coming is never cut, however long it takes.
  enum class DeadlineKind { Total, Idle };
  DeadlineKind deadlineKind = DeadlineKind::Total;
  // When set, the exchange ends as Cancelled soon after the flag turns true.
  const std::atomic<bool>* cancel = nullptr;
};

// Receives the body piece by piece; returning false aborts the exchange.
using BodySink = std::function<bool(const char* data, std::int64_t size)>;
// Receives the reply's progress (received, total; total is -1 or 0 when unknown).
using ProgressSink = std::function<void(std::int64_t received, std::int64_t total)>;

ExchangeOutcome RunExchange(const ExchangeRequest& request, const BodySink& sink,
                            const ProgressSink& progress = {});

}  // namespace vell::networking::detail
