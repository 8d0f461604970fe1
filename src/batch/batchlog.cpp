/*
 * Defines lcBatch, the batch logging category; debug messages are off unless they are enabled.
 */
#include "batchlog.h"

Q_LOGGING_CATEGORY(lcBatch, "zemvista.batch", QtInfoMsg)
