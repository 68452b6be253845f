/*
 * Keeps the latest ticket of each server in one process-wide table, guarded with a generation
 * counter by a single mutex. A caller reads the generation first and passes it to lookup and
 * store, which both do nothing once a forget has raised it.
 */
#include "tls_session_cache.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace vell::networking::detail {
namespace {

// Far more servers than the library ever talks to; a bound all the same.
constexpr qsizetype kMaximumServers = 64;

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

QHash<QString, QByteArray>& Tickets() {
  static QHash<QString, QByteArray> tickets;
  return tickets;
}

std::uint64_t& Generation() {
  static std::uint64_t generation = 0;
  return generation;
}

// Path and query play no part, and a missing port becomes 443, so a URL without a port and one
// naming 443 share a ticket.
QString ServerKey(const QUrl& url) {
  return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(url.port(443));
}

}  // namespace

std::uint64_t TlsSessionGeneration() {
  std::lock_guard lock(CacheMutex());
  return Generation();
}

QByteArray TlsSessionTicketFor(const QUrl& url, std::uint64_t generation) {
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return {};
  std::lock_guard lock(CacheMutex());
  if (generation != Generation()) return {};
  return Tickets().value(ServerKey(url));
}

void RememberTlsSessionTicket(const QUrl& url, const QByteArray& ticket, std::uint64_t generation) {
  if (ticket.isEmpty() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return;
  std::lock_guard lock(CacheMutex());
  if (generation != Generation()) return;
  QHash<QString, QByteArray>& tickets = Tickets();
  const QString key = ServerKey(url);
  // A 65th server empties the whole table first; a known server's ticket is replaced even at 64
  // entries.
  if (!tickets.contains(key) && tickets.size() >= kMaximumServers) tickets.clear();
  tickets.insert(key, ticket);
}

void ForgetTlsSessionTickets() {
  std::lock_guard lock(CacheMutex());
  Tickets().clear();
  // Clearing alone would let a running exchange store its old ticket afterwards; once the counter
  // goes from 0 to 1, its generation 0 no longer matches.
  ++Generation();
}

}  // namespace vell::networking::detail
