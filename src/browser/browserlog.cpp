/*
 * Defines browser mode's log category, with info messages and above enabled by default.
 */
#include "browserlog.h"

Q_LOGGING_CATEGORY(lcBrowser, "zemvista.browser", QtInfoMsg)
