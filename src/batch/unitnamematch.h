// Finding a unit in a list by a name someone typed into a spreadsheet. Turkish users write a
// name in any letter case, with I or İ, ı or i, often without ç, ğ, ö, ş and ü, and with
// stray blanks. A name is looked for first as written up to letter case, the four i's and
// blanks; only when that finds nothing are ç, ğ, ö, ş, ü (and â, î, û) read as c, g, o, s, u
// (and a, i, u). Whichever step finds anything decides: one unit is the match, more than one
// is ambiguous and reported with the candidates, never guessed.
#pragma once

#include <unititem.h>

#include <QList>
#include <QString>

struct UnitNameMatch
{
    enum class Kind { Found, Unknown, Ambiguous };

    Kind kind = Kind::Unknown;
    // The unit found.
    UnitItem unit;
    // The units an ambiguous name fits, in list order.
    QList<UnitItem> candidates;
};

[[nodiscard]] UnitNameMatch matchUnitName(const QList<UnitItem> &units, const QString &typed);

// The two forms in which names are compared.
[[nodiscard]] QString strictNameKey(const QString &name);
[[nodiscard]] QString looseNameKey(const QString &name);
