#include "licensecatalogue.h"

#include <QFile>

namespace {

struct Component {
    const char *name;
    const char *license;
    const char *resource;
};

// Only what is linked or bundled into the program.
constexpr Component components[] = {
    {"Qt 6 (Core, GUI, Network, QML, Quick, Quick Controls, Quick Shapes, Widgets, D-Bus)",
     "GNU Lesser General Public License v3", ":/licenses/LGPL-3"},
    {"QCoro", "MIT License", ":/licenses/QCoro"},
    {"Inter typeface", "SIL Open Font License 1.1", ":/licenses/Inter"},
    {"Material Icons font", "Apache License 2.0", ":/licenses/Apache-2.0"},
};

QString readText(const char *resource)
{
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QVariantList LicenseCatalogue::entries() const
{
    QVariantList list;
    for (const Component &component : components) {
        list << QVariantMap{
            {QStringLiteral("component"), QString::fromUtf8(component.name)},
            {QStringLiteral("license"), QString::fromUtf8(component.license)},
            {QStringLiteral("text"), readText(component.resource)},
        };
    }
    return list;
}
