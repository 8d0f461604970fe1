// The components that ship inside the program and their licence texts.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LicenseCatalogue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Each entry: {component, license, text}.
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    using QObject::QObject;
    [[nodiscard]] QVariantList entries() const;
};
