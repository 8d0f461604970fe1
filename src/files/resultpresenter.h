// Where the outcome of a download goes when the screen that started it has gone (the user
// left browser mode or closed the parcel while the save dialog was open): the application
// root shows it on whichever screen is current, as the repair result sheet or a snack bar.
// Created once in main(); holds nothing.
#pragma once

#include "saveddownload.h"

#include <QObject>
#include <QString>
#include <QVariant>

class ResultPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultPresenter)

public:
    explicit ResultPresenter(QObject *parent = nullptr) : QObject(parent) {}

    void showSaved(const SavedDownload &saved)
    {
        Q_EMIT sheetRequested(QVariant::fromValue(saved));
    }
    void showMessage(const QString &text) { Q_EMIT messageRequested(text); }

Q_SIGNALS:
    // A SavedDownload, for the repair result sheet.
    void sheetRequested(const QVariant &savedDownload);
    void messageRequested(const QString &text);
};
