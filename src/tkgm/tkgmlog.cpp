#include "tkgmlog.h"

Q_LOGGING_CATEGORY(lcTkgm, "zemvista.tkgm", QtInfoMsg)
