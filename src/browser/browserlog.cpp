#include "browserlog.h"

Q_LOGGING_CATEGORY(zemvistaBrowser, "zemvista.browser")
