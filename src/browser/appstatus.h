// What browser mode is doing, as the status strip shows it: a kind and a Turkish message.
// Every status the screen ever shows is built by one of the functions below.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

namespace AppStatusKind {
Q_NAMESPACE
QML_ELEMENT

enum Kind { Idle, Loading, Downloading, Success, Error };
Q_ENUM_NS(Kind)
}  // namespace AppStatusKind

struct AppStatus
{
    Q_GADGET
    QML_VALUE_TYPE(appStatus)
    // An AppStatusKind, as a number: QML reads an enumeration of another type badly here.
    Q_PROPERTY(int kind READ kindNumber CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)

public:
    AppStatusKind::Kind kind = AppStatusKind::Idle;
    QString message = QStringLiteral("Hazır");

    [[nodiscard]] int kindNumber() const { return kind; }

    [[nodiscard]] static AppStatus ready() { return {}; }
    [[nodiscard]] static AppStatus loading(const QString &url);
    [[nodiscard]] static AppStatus pageReady();
    [[nodiscard]] static AppStatus pageFailed(const QString &description);
    [[nodiscard]] static AppStatus downloading(const QString &url);
    [[nodiscard]] static AppStatus fetching();
    [[nodiscard]] static AppStatus saved(const QString &fileName);
    [[nodiscard]] static AppStatus downloadFailed(const QString &error);

    friend bool operator==(const AppStatus &, const AppStatus &) = default;
};

// The display form of an address: whole up to 60 characters, else its first 57 and "…".
[[nodiscard]] QString shortUrl(const std::optional<QString> &url);

// A load error of the web engine as a user reads it: its code ("net::ERR_…") as a Turkish
// sentence, the code after it in parentheses for whoever helps; any other text unchanged.
[[nodiscard]] QString loadErrorText(const QString &description);
