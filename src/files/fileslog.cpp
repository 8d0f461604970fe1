/*
 * Defines the files log category, printing info messages and above by default.
 */
#include "fileslog.h"

Q_LOGGING_CATEGORY(lcFiles, "zemvista.files", QtInfoMsg)
