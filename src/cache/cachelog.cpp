/*
 * Defines the lcCache logging category, with info messages and above enabled by default.
 */
#include "cachelog.h"

Q_LOGGING_CATEGORY(lcCache, "zemvista.cache", QtInfoMsg)
