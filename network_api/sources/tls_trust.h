#pragma once
// Internal: the certificate authorities trusted besides the system's (from the
// installed settings). Thread-safe.

#include <QList>
#include <QSslCertificate>

namespace vell::networking::detail {
QList<QSslCertificate> ExtraCertificateAuthorities();
}
