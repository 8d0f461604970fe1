// Diagnostic log of browser mode: the web view's events, the page's console and the
// handling of caught downloads, one line each on standard error.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
