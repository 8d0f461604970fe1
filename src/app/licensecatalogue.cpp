#include "licensecatalogue.h"

#include <QFile>
#include <QStringList>

#include <initializer_list>

namespace {

struct Component
{
    const char *name;
    const char *license;
    // The licence's full text, from one or more resources in this order.
    std::initializer_list<const char *> resources;
};

// Only what is linked or bundled into the program. The LGPL is a set of additions to the GPL,
// so both texts go with Qt.
const Component components[] = {
    {"Qt 6 (Core, GUI, Network, QML, Quick, Quick Controls, Quick Shapes, Widgets, Print Support, "
     "D-Bus)",
     "GNU Lesser General Public License v3",
     {":/licenses/LGPL-3", ":/licenses/GPL-3"}},
    {"QCoro", "MIT License", {":/licenses/QCoro"}},
    {"PROJ", "MIT License", {":/licenses/PROJ"}},
    {"Inter typeface", "SIL Open Font License 1.1", {":/licenses/Inter"}},
    {"Material Icons font", "Apache License 2.0", {":/licenses/Apache-2.0"}},
};

QString readText(std::initializer_list<const char *> resources)
{
    QStringList texts;
    for (const char *resource : resources) {
        QFile file(QString::fromLatin1(resource));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        texts << QString::fromUtf8(file.readAll()).trimmed();
    }
    return texts.join(QStringLiteral("\n\n\n"));
}

}  // namespace

LicenseCatalogue::LicenseCatalogue(QObject *parent) : QObject(parent)
{
    for (const Component &component : components) {
        m_entries << QVariantMap{
            {QStringLiteral("component"), QString::fromUtf8(component.name)},
            {QStringLiteral("license"), QString::fromUtf8(component.license)},
            {QStringLiteral("text"), readText(component.resources)},
        };
    }
}
