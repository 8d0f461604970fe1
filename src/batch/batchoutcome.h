// What became of one row of a batch, as the report and the page show it.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

struct BatchRowOutcome
{
    enum class Status { Pending, Saved, Failed };

    // The row's number as a spreadsheet shows it.
    int row = 0;
    Status status = Status::Pending;
    // The saved files' names, in the order of the formats asked for.
    QStringList files;
    // The DXF repair's figures; absent when no DXF file was repaired.
    std::optional<qint64> nanFixed;
    std::optional<qint64> coordsTransformed;
    // When the record or a file came from the answer cache rather than the land registry.
    std::optional<QDateTime> cachedAt;
    // Everything for this row was already saved by an earlier run into the same folder.
    bool savedEarlier = false;
    QString error;
};

Q_DECLARE_METATYPE(BatchRowOutcome)
