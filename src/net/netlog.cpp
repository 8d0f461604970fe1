/*
 * Defines lcNet, shown from info level up by default.
 */
#include "netlog.h"

Q_LOGGING_CATEGORY(lcNet, "zemvista.net", QtInfoMsg)
