// The components that ship inside the program and their licence texts.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

class LicenseCatalogue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Each entry: {component, license, text}.
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    // Reads the texts once, from the resources compiled into the program.
    explicit LicenseCatalogue(QObject *parent = nullptr);
    [[nodiscard]] QVariantList entries() const { return m_entries; }

private:
    QVariantList m_entries;
};
