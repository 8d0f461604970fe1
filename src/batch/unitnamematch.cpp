/*
 * Compares a typed name with each unit's name through a key function, using the strict key first
 * and the loose key only when the strict pass finds no unit; an ambiguous strict result is
 * returned as it is.
 */
#include "unitnamematch.h"

#include <textrules.h>

namespace {

UnitNameMatch matchBy(const QList<UnitItem> &units, const QString &typed,
                      QString (*key)(const QString &))
{
    UnitNameMatch match;
    const QString wanted = key(typed);
    // A blank typed name gives an empty key and stays Unknown, rather than matching units with
    // blank names.
    if (wanted.isEmpty())
        return match;
    for (const UnitItem &unit : units) {
        if (key(unit.name) == wanted)
            match.candidates.append(unit);
    }
    if (match.candidates.size() == 1) {
        match.kind = UnitNameMatch::Kind::Found;
        // takeFirst leaves candidates empty when exactly one unit is found.
        match.unit = match.candidates.takeFirst();
    } else if (match.candidates.size() > 1) {
        match.kind = UnitNameMatch::Kind::Ambiguous;
    }
    return match;
}

}  // namespace

QString strictNameKey(const QString &name)
{
    QString key = simpleLowerCase(name.simplified());
    key.replace(QChar(0x0131), QLatin1Char('i'));  // ı: I, İ, ı and i are one letter
    return key;
}

QString looseNameKey(const QString &name)
{
    return searchFold(name.simplified());
}

UnitNameMatch matchUnitName(const QList<UnitItem> &units, const QString &typed)
{
    UnitNameMatch strict = matchBy(units, typed, strictNameKey);
    if (strict.kind != UnitNameMatch::Kind::Unknown)
        return strict;
    return matchBy(units, typed, looseNameKey);
}
