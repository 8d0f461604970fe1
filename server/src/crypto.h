// Random tokens and their digests. A token is 32 random bytes written as base64url without
// padding (43 characters); the database keeps only its SHA-256 digest, so a copy of the
// database yields no token that could be presented.
#pragma once

#include <QByteArray>
#include <QString>

namespace Crypto {

// Initialises libsodium; false when the system offers no usable randomness.
[[nodiscard]] bool initialise();

[[nodiscard]] QString randomToken();
// Lower-case hexadecimal SHA-256 of the token's UTF-8 bytes.
[[nodiscard]] QString digest(const QString &token);
// The same for a token with a purpose of its own (e.g. the CSRF token of a panel session).
[[nodiscard]] QString derived(const QString &token, const char *purpose);
// HMAC-SHA-256 of a message under a token (e.g. a notice bound to a panel session), in
// lower-case hexadecimal.
[[nodiscard]] QString mac(const QString &token, const QByteArray &message);
// Comparison whose time does not depend on where the two differ.
[[nodiscard]] bool equal(const QByteArray &a, const QByteArray &b);
// A token as it may arrive from outside: 43 base64url characters.
[[nodiscard]] bool isWellFormedToken(const QString &token);

}  // namespace Crypto
