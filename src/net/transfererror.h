// An HTTP transfer that did not bring a whole answer: the socket's own failure (connection
// refused, name not found), a server whose certificate is not trusted, or one of ours: no
// progress within the time-out, an answer or its headers over the size cap, a body cut short
// or framed two ways, a redirect refused. The text form is the message alone, in Turkish
// except for the socket's own texts, as the screens show it. A runtime_error, as the HTTP
// client's failures always were.
#pragma once

#include <QList>
#include <QSslError>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

class QUrl;

class TransferError final : public std::runtime_error
{
public:
    explicit TransferError(QString message);

    [[nodiscard]] static TransferError timedOut(std::chrono::milliseconds stallTimeout);
    [[nodiscard]] static TransferError tooLarge(qint64 limit);
    [[nodiscard]] static TransferError headersTooLarge(qint64 limit);
    [[nodiscard]] static TransferError truncated(qint64 received, std::optional<qint64> announced);
    [[nodiscard]] static TransferError invalidAnswer();
    [[nodiscard]] static TransferError noAnswer();
    [[nodiscard]] static TransferError conflictingLengths(qint64 first, qint64 second);
    // The TLS handshake with `host` failed; `errors` are the certificate's faults, if any.
    [[nodiscard]] static TransferError insecureConnection(const QList<QSslError> &errors,
                                                          const QString &host);
    [[nodiscard]] static TransferError insecureRedirect(const QUrl &target);
    [[nodiscard]] static TransferError tooManyRedirects(int limit);

    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};
