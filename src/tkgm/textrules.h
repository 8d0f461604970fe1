// Text rules shared by the land-registry client and the screens: locale-independent
// lower-casing, the name order of unit lists, and the text form of JSON values.
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

struct UnitItem;

// Unicode simple (one-to-one) lower-case mapping: both I and İ become i, ı stays ı.
// QString::toLower() would turn İ into two characters.
[[nodiscard]] QString simpleLowerCase(const QString &text);

// The form in which a search text and the names it is looked for in are compared, as users
// type on keyboards without Turkish letters: the simple lower case above with ç, ğ, ı, ö, ş
// and ü read as c, g, i, o, s and u (so ı, I, İ and i are one letter), the circumflex
// vowels â, î and û as a, i and u, and those letters' combining marks dropped where a name
// arrives decomposed. "cank" finds "Çankaya", "kizilay" finds "KIZILAY". Each character
// folds on its own, so whatever the lower case alone matches still matches. For matching
// only; what is shown and the order stay as they are.
[[nodiscard]] QString searchFold(const QString &text);

// Order of unit lists: lower-cased names compared by UTF-16 code units, no collation,
// so Çorum sorts after Zonguldak.
[[nodiscard]] bool nameLessThan(const QString &left, const QString &right);
void sortUnitItemsByName(QList<UnitItem> &items);

// Text form of a JSON value: strings as they are, numbers in their shortest round-trip
// form (34 gives "34", 812.5 gives "812.5"), true/false, containers as compact JSON.
// Absent for null and undefined.
[[nodiscard]] std::optional<QString> jsonValueText(const QJsonValue &value);

// Parses any JSON text, including a bare number, string or literal at the top level.
// Absent when the text is not exactly one JSON value.
[[nodiscard]] std::optional<QJsonValue> parseJsonText(const QString &text);

// Percent-encodes text as one URI component: letters, digits and - _ . ! ~ * ' ( ) stay,
// everything else becomes %XX of its UTF-8 bytes.
[[nodiscard]] QString percentEncodeComponent(const QString &text);
