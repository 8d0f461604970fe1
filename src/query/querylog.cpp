/*
 * Defines the query screens' log category, with info messages and above on by default.
 */
#include "querylog.h"

Q_LOGGING_CATEGORY(lcQuery, "zemvista.query", QtInfoMsg)
