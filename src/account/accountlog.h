// Diagnostic log of the account subsystem: sign-in, session renewal, telemetry.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAccount)
