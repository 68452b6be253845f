#include "http_exchange.h"

#include "tls_session_cache.h"
#include "tls_trust.h"
#include "url_text.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QSslConfiguration>
#include <QTimer>

#include <vector>

namespace vell::networking::detail {
namespace {

constexpr int kMaximumRedirects = 5;
constexpr qint64 kReadChunk = 64 * 1024;
// Bounds what Qt buffers ahead of the sink, so a slow disk cannot grow memory.
constexpr qint64 kReadBufferSize = 128 * 1024;
// How often a waiting exchange looks at its cancel flag.
constexpr int kCancelPollMs = 20;

QNetworkRequest BuildRequest(const ExchangeRequest& exchange, std::uint64_t tlsGeneration) {
  QNetworkRequest request(exchange.url);
  if (!exchange.contentType.isEmpty()) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, exchange.contentType);
  }
  for (const auto& header : exchange.rawHeaders) request.setRawHeader(header.first, header.second);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaximumRedirects);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  const QList<QSslCertificate> extra = ExtraCertificateAuthorities();
  if (!extra.isEmpty()) tls.addCaCertificates(extra);
  // Resume the server's last session when there is one: every file of a show download
  // comes over a connection of its own, and a full handshake each time costs the most.
  tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
  const QByteArray ticket = TlsSessionTicketFor(exchange.url, tlsGeneration);
  if (!ticket.isEmpty()) tls.setSessionTicket(ticket);
  request.setSslConfiguration(tls);
  return request;
}

bool CarriesCredentials(const ExchangeRequest& exchange) {
  for (const auto& header : exchange.rawHeaders) {
    if (header.first.compare("Authorization", Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

}  // namespace

ExchangeOutcome RunExchange(const ExchangeRequest& exchange, const BodySink& sink,
                            const ProgressSink& progress) {
  ExchangeOutcome outcome;
  if (exchange.cancel && exchange.cancel->load()) {
    outcome.failure = ExchangeFailure::Cancelled;
    outcome.errorText = "Cancelled";
    return outcome;
  }
  if (!IsDownloadableUrl(exchange.url)) {
    outcome.failure = ExchangeFailure::SchemeRefused;
    outcome.errorText = "Refused a link that is not http or https (scheme \"" +
                        exchange.url.scheme().toStdString() + "\")";
    return outcome;
  }

  QNetworkAccessManager manager;
  const std::uint64_t tlsGeneration = TlsSessionGeneration();
  const QNetworkRequest request = BuildRequest(exchange, tlsGeneration);
  QNetworkReply* reply = exchange.post ? manager.post(request, exchange.body) : manager.get(request);
  reply->setReadBufferSize(kReadBufferSize);

  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  // A coarse timer may fire 5 % early: "nothing for 30 s" must mean 30 s.
  deadline.setTimerType(Qt::PreciseTimer);
  QUrl current = exchange.url;
  qint64 delivered = 0;
  std::vector<char> chunk(static_cast<std::size_t>(kReadChunk));

  auto fail = [&](ExchangeFailure failure, std::string text) {
    if (outcome.failure != ExchangeFailure::None) return;
    outcome.failure = failure;
    outcome.errorText = std::move(text);
    reply->abort();
  };
  const auto dataArrived = [&] {
    if (exchange.deadlineKind == ExchangeRequest::DeadlineKind::Idle && deadline.isActive())
      deadline.start(exchange.deadline);
  };
  auto drain = [&] {
    dataArrived();
    while (outcome.failure == ExchangeFailure::None && reply->bytesAvailable() > 0) {
      const qint64 size = reply->read(chunk.data(), static_cast<qint64>(chunk.size()));
      if (size <= 0) break;
      delivered += size;
      if (!sink(chunk.data(), size)) {
        fail(ExchangeFailure::BodyRefused, "The reply was refused by its receiver");
      }
    }
  };

  QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
  QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
    const QUrl next = current.resolved(target);
    // Qt follows the hop when this returns without aborting, and it would send every
    // header along, so a hop that would hand a header credential to another host is refused.
    if (CarriesCredentials(exchange) && !SameOrigin(next, exchange.url)) {
      fail(ExchangeFailure::RedirectRefused, "Refused a redirect that would carry the credentials to another host");
    } else if (current.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("https")) {
      current = next;
    } else {
      fail(ExchangeFailure::RedirectRefused,
           "Refused a redirect from " + current.scheme().toStdString() + " to " +
               (next.scheme().isEmpty() ? std::string("an unknown scheme") : next.scheme().toStdString()));
    }
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, dataArrived);
  QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
    dataArrived();
    if (progress) progress(received, total);
  });
  // Qt's own text for a refused handshake says little ("SSL handshake failed"); the
  // reasons say which certificate and why (expired, untrusted, another host's).
  QStringList certificateFaults;
  QObject::connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
    for (const QSslError& error : errors) certificateFaults << error.errorString();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    fail(ExchangeFailure::TimedOut, "Timeout Error");
    loop.quit();
  });

  QTimer cancelPoll;
  if (exchange.cancel) {
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
      if (!exchange.cancel->load()) return;
      fail(ExchangeFailure::Cancelled, "Cancelled");
      loop.quit();
    });
    cancelPoll.start(kCancelPollMs);
  }

  deadline.start(exchange.deadline);
  if (!reply->isFinished()) loop.exec();
  deadline.stop();
  cancelPoll.stop();

  if (outcome.failure == ExchangeFailure::None) drain();
  outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A redirect left unfollowed (too many hops, or a target Qt cannot follow) is refused.
  const bool tooMany = reply->error() == QNetworkReply::TooManyRedirectsError;
  const bool downgrade = reply->error() == QNetworkReply::InsecureRedirectError;
  // A hop that was followed and then failed to connect keeps the redirect's status:
  // that is the connection's failure, not a redirect left.
  const bool followedHopFailed = reply->error() >= 1 && reply->error() <= 199;
  const bool redirectLeft =
      tooMany || downgrade || (outcome.status >= 300 && outcome.status < 400 && !followedHopFailed);
  if ((outcome.failure == ExchangeFailure::None || outcome.failure == ExchangeFailure::Network) && redirectLeft) {
    outcome.failure = ExchangeFailure::RedirectRefused;
    // Qt refuses a step down from https to http by itself, before it tells of the hop.
    outcome.errorText = tooMany     ? "Refused to follow more than 5 redirects (they lead round in a loop or too far)"
                        : downgrade ? "Refused a redirect from https to http"
                                    : "Refused a redirect that is not https to https";
  }
  // A connection cut short can end without an error: hold the body to its declared
  // length (when it arrived unencoded, so the length counts the delivered bytes).
  const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
  if (declared.isValid()) outcome.declaredLength = declared.toLongLong();
  const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  const bool cutShort = declared.isValid() && (encoding.isEmpty() || encoding == "identity") &&
                        declared.toLongLong() != delivered;
  if (outcome.failure == ExchangeFailure::None && reply->error() != QNetworkReply::NoError) {
    // An HTTP error status (4xx, 5xx) with its whole body is a reply; anything else
    // (connection, TLS, proxy, broken protocol) means none arrived whole.
    const int code = reply->error();
    const bool connection = code >= 1 && code <= 199;
    outcome.failure = (!connection && outcome.status >= 400 && !cutShort) ? ExchangeFailure::Network
                                                                           : ExchangeFailure::Transport;
    outcome.networkError = code;
    const std::string qtText = RedactUrls(reply->errorString().toStdString());
    if (!certificateFaults.isEmpty())
      outcome.errorText = "The service's certificate was refused: " + RedactUrls(certificateFaults.join("; ").toStdString());
    else if (connection)
      outcome.errorText = "The connection failed: " + qtText;
    else
      outcome.errorText = qtText;
  } else if (outcome.failure == ExchangeFailure::None && cutShort) {
    outcome.failure = ExchangeFailure::Transport;
    outcome.networkError = QNetworkReply::RemoteHostClosedError;
    outcome.errorText = "The connection closed before the whole reply arrived";
  }
  RememberTlsSessionTicket(reply->url(), reply->sslConfiguration().sessionTicket(), tlsGeneration);
  reply->disconnect();
  reply->deleteLater();
  return outcome;
}

}  // namespace vell::networking::detail
