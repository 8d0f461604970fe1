// Who sent a request: the peer, or, when the peer is one of our reverse proxies, the client
// that the proxies name in X-Forwarded-For.
//
// Every proxy appends the address it received the request from, so only the right end of the
// list is written by proxies we trust; whatever a client sends sits to the left of it. The
// header's lines are joined in order (a proxy may add a line of its own instead of extending
// the last one) and read from the right: trusted proxies are skipped, and the first address
// that is not one of them is the client. Entries may carry a port ("203.0.113.5:41234",
// "[2001:db8::1]:443"). An entry that is not an address ends the walk at the last proxy.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace ClientAddress {

using Subnet = std::pair<QHostAddress, int>;

// "a.b.c.d", "a.b.c.d/n", "::1", "2001:db8::/32", … as a subnet; nullopt when malformed.
[[nodiscard]] std::optional<Subnet> parseSubnet(const QString &text);

// One X-Forwarded-For entry: an IPv4 or IPv6 address, with a port or not; nullopt otherwise.
[[nodiscard]] std::optional<QHostAddress> parseEntry(QByteArrayView entry);

// The address as the service writes it: IPv4-mapped IPv6 addresses in their IPv4 form.
[[nodiscard]] QString text(const QHostAddress &address);

[[nodiscard]] bool isTrusted(const QHostAddress &address, const QList<Subnet> &trusted);

// The client of a request from `peer` that carried these X-Forwarded-For lines, in order.
[[nodiscard]] QString resolve(const QHostAddress &peer, const QList<QByteArray> &forwardedFor,
                              const QList<Subnet> &trusted);

// Whether a client address is this machine (127.0.0.0/8, ::1, or their mapped forms).
[[nodiscard]] bool isLoopback(const QString &address);

}  // namespace ClientAddress
