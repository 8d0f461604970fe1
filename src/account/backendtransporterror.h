// An exchange with the backend that produced no HTTP answer at all: no network, a refused
// connection, a failed name resolution or TLS handshake, or a server that stopped answering.
#pragma once

#include <QString>

#include <stdexcept>

class BackendTransportError final : public std::runtime_error
{
public:
    // The HTTP client's own description of what went wrong.
    explicit BackendTransportError(const QString &description)
        : std::runtime_error(description.toStdString())
    {
    }
};
