#include "querylog.h"

Q_LOGGING_CATEGORY(zemvistaQuery, "zemvista.query")
