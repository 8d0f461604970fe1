#include "clientaddress.h"

namespace {

QHostAddress unmapped(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(v4)
                                                                         : address;
}

bool isPort(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return text.toInt() <= 65535;
}

std::optional<QHostAddress> address(QByteArrayView text)
{
    QHostAddress parsed;
    if (text.isEmpty() || !parsed.setAddress(QString::fromLatin1(text)))
        return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<ClientAddress::Subnet> ClientAddress::parseSubnet(const QString &text)
{
    if (text.contains(u'/')) {
        const auto subnet = QHostAddress::parseSubnet(text);
        if (subnet.first.isNull())
            return std::nullopt;
        return subnet;
    }
    const QHostAddress parsed(text);
    if (parsed.isNull())
        return std::nullopt;
    return std::pair(parsed, parsed.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
}

std::optional<QHostAddress> ClientAddress::parseEntry(QByteArrayView entry)
{
    entry = entry.trimmed();
    if (entry.startsWith('[')) {
        const qsizetype close = entry.indexOf(']');
        if (close < 0)
            return std::nullopt;
        const QByteArrayView rest = entry.sliced(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && isPort(rest.sliced(1))))
            return std::nullopt;
        const auto inside = address(entry.sliced(1, close - 1));
        if (!inside || inside->protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return inside;
    }
    const qsizetype colon = entry.indexOf(':');
    if (colon >= 0 && colon == entry.lastIndexOf(':')) {
        // One colon: an IPv4 address with its port (an IPv6 address has at least two).
        if (!isPort(entry.sliced(colon + 1)))
            return std::nullopt;
        const auto v4 = address(entry.first(colon));
        if (!v4 || v4->protocol() != QAbstractSocket::IPv4Protocol)
            return std::nullopt;
        return v4;
    }
    return address(entry);
}

QString ClientAddress::text(const QHostAddress &address)
{
    return unmapped(address).toString();
}

bool ClientAddress::isTrusted(const QHostAddress &address, const QList<Subnet> &trusted)
{
    const QHostAddress plain = unmapped(address);
    for (const Subnet &subnet : trusted) {
        if (plain.isInSubnet(subnet))
            return true;
    }
    return false;
}

QString ClientAddress::resolve(const QHostAddress &peer, const QList<QByteArray> &forwardedFor,
                               const QList<Subnet> &trusted)
{
    QHostAddress client = peer;
    if (!isTrusted(peer, trusted))
        return text(client);
    const QList<QByteArray> hops = forwardedFor.join(',').split(',');
    for (auto hop = hops.crbegin(); hop != hops.crend(); ++hop) {
        if (hop->trimmed().isEmpty())
            continue;
        const auto parsed = parseEntry(*hop);
        if (!parsed)
            break;
        client = *parsed;
        if (!isTrusted(client, trusted))
            break;
    }
    return text(client);
}

bool ClientAddress::isLoopback(const QString &address)
{
    const QHostAddress parsed(address);
    return !parsed.isNull() && unmapped(parsed).isLoopback();
}
