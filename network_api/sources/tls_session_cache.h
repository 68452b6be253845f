#pragma once
// Internal: the latest TLS session ticket of each server (scheme, host and port), so
// that the next connection to the same server resumes the session instead of running
// a full handshake with its certificate exchange. The show download opens one
// connection per file, and this saves the most of their setup.
//
// Tickets are held in memory only and are forgotten whenever the trusted authorities
// change, so a session agreed under the old trust is never resumed under the new one.
// Thread-safe.

#include <QByteArray>
#include <QUrl>

#include <cstdint>

namespace vell::networking::detail {

// Changes with every `ForgetTlsSessionTickets`; an exchange reads it before it reads
// the trusted authorities and hands it back with the ticket it got.
std::uint64_t TlsSessionGeneration();
// The ticket remembered for the server of `url`; empty when there is none or the
// tickets were forgotten since `generation` was read.
QByteArray TlsSessionTicketFor(const QUrl& url, std::uint64_t generation);
// Remembers `ticket` for the server of `url`, unless it is empty or the tickets were
// forgotten since `generation` was read.
void RememberTlsSessionTicket(const QUrl& url, const QByteArray& ticket, std::uint64_t generation);
void ForgetTlsSessionTickets();

}  // namespace vell::networking::detail
