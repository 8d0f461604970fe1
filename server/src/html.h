// Text for the admin panel's HTML: everything that comes from data goes through escape().
#pragma once

#include <QString>

namespace Html {

[[nodiscard]] QString escape(const QString &text);
// A whole number with its thousands set apart by narrow spaces ("12 345").
[[nodiscard]] QString number(qint64 value);
// The Turkish form of a percentage of part in whole, sign first and a decimal comma, one
// decimal ("%87,5"); "–" when whole is 0.
[[nodiscard]] QString percent(qint64 part, qint64 whole);

}  // namespace Html
