// The kind of a reported error text, for the usage page's most frequent errors: the same
// failure of different parcels, files and sizes is one kind. Numbers (parcel and
// neighbourhood ids, byte counts, status codes) become "#", an address keeps its scheme and
// host, and a file path after " — " is left out.
#pragma once

#include <QString>

namespace ErrorKind {

[[nodiscard]] QString of(const QString &text);

}  // namespace ErrorKind
