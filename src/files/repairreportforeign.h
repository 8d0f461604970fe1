// RepairReport as the QML value type repairReport.
#pragma once

#include "repairreport.h"

#include <QtQml/qqml.h>

struct RepairReportForeign
{
    Q_GADGET
    QML_FOREIGN(RepairReport)
    QML_VALUE_TYPE(repairReport)
};
