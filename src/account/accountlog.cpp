#include "accountlog.h"

Q_LOGGING_CATEGORY(lcAccount, "zemvista.account", QtInfoMsg)
