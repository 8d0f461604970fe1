#include "cookiemap.h"

#include <algorithm>

void CookieMap::put(const QString &name, const QString &value)
{
    const auto found = std::find_if(m_pairs.begin(), m_pairs.end(),
                                    [&name](const auto &pair) { return pair.first == name; });
    if (found != m_pairs.end())
        found->second = value;
    else
        m_pairs.append({name, value});
}

bool CookieMap::contains(const QString &name) const
{
    return std::any_of(m_pairs.cbegin(), m_pairs.cend(),
                       [&name](const auto &pair) { return pair.first == name; });
}
