// Cookies to send, name to value in the order they are to be sent. Putting a name that is
// already there replaces its value and keeps its place.
#pragma once

#include <QList>
#include <QString>

#include <utility>

class CookieMap
{
public:
    using Pairs = QList<std::pair<QString, QString>>;

    void put(const QString &name, const QString &value);
    [[nodiscard]] bool contains(const QString &name) const;
    [[nodiscard]] bool isEmpty() const { return m_pairs.isEmpty(); }
    [[nodiscard]] const Pairs &pairs() const { return m_pairs; }

    friend bool operator==(const CookieMap &, const CookieMap &) = default;

private:
    Pairs m_pairs;
};
