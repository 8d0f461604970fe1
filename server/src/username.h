// User names as people type them and as the service compares them.
//
// A name is kept in Unicode NFC, so that one spelling typed on two keyboards is one name. Names
// are compared by their folded form: compatibility forms unified (NFKC), the four Turkish I
// letters (I, ı, İ, i) taken as one, and case folded. "IŞIK" signs in as "ışık" and "İlker"
// as "ilker", and no account can be added whose folded form another account already has.
#pragma once

#include <QString>

namespace UserName {

// The name as stored and shown: NFC, without surrounding blanks.
[[nodiscard]] QString normalised(const QString &name);

// The form that sign-in compares and that is unique among the users.
[[nodiscard]] QString folded(const QString &name);

}  // namespace UserName
