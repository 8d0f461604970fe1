#include "unitnamematch.h"

#include <textrules.h>

namespace {

QString withoutTurkishLetters(QString text)
{
    for (QChar &c : text) {
        switch (c.unicode()) {
            case u'ç':
                c = u'c';
                break;
            case u'ğ':
                c = u'g';
                break;
            case u'ö':
                c = u'o';
                break;
            case u'ş':
                c = u's';
                break;
            case u'ü':
                c = u'u';
                break;
            case u'â':
                c = u'a';
                break;
            case u'î':
                c = u'i';
                break;
            case u'û':
                c = u'u';
                break;
            default:
                break;
        }
    }
    return text;
}

UnitNameMatch matchBy(const QList<UnitItem> &units, const QString &typed,
                      QString (*key)(const QString &))
{
    UnitNameMatch match;
    const QString wanted = key(typed);
    if (wanted.isEmpty())
        return match;
    for (const UnitItem &unit : units) {
        if (key(unit.name) == wanted)
            match.candidates.append(unit);
    }
    if (match.candidates.size() == 1) {
        match.kind = UnitNameMatch::Kind::Found;
        match.unit = match.candidates.takeFirst();
    } else if (match.candidates.size() > 1) {
        match.kind = UnitNameMatch::Kind::Ambiguous;
    }
    return match;
}

}  // namespace

QString strictNameKey(const QString &name)
{
    return searchFold(name.simplified());
}

QString looseNameKey(const QString &name)
{
    return withoutTurkishLetters(strictNameKey(name));
}

UnitNameMatch matchUnitName(const QList<UnitItem> &units, const QString &typed)
{
    UnitNameMatch strict = matchBy(units, typed, strictNameKey);
    if (strict.kind != UnitNameMatch::Kind::Unknown)
        return strict;
    return matchBy(units, typed, looseNameKey);
}
