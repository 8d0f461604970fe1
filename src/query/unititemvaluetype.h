// Lets QML hold a UnitItem as a value (`unitItem`) and read its id and name.
#pragma once

#include <unititem.h>

#include <QtQml/qqml.h>

struct UnitItemValueType
{
    Q_GADGET
    QML_FOREIGN(UnitItem)
    QML_VALUE_TYPE(unitItem)
};
