#pragma once
// Connections that speak HTTP inside TLS: the handshake, then the same serving as plain HTTP, with
// every request marked as having come over TLS.

#include <memory>

#include "tls/tls_context.hpp"
#include "web/server.hpp"

namespace quolix::tls {

// The kind of connection an HTTPS server accepts. Each handshake takes its configuration from
// `source` and must finish within the server's read limit; a failed handshake ends that
// connection only.
std::shared_ptr<const web::ConnectionKind> tls_connections(std::shared_ptr<const CertificateSource> source);

}  // namespace quolix::tls
