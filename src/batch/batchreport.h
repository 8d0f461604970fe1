// The batch's report beside its files, "toplu-indirme-raporu.csv": one line per row of the
// input, in its order, with the row's status, the saved files, the DXF repair's figures,
// where the answer came from and the error. UTF-8 with a byte-order mark and the input's own
// delimiter, so that the spreadsheet that wrote the input opens it as it is. Written through a
// temporary file: an earlier report is replaced only by a complete one.
#pragma once

#include "batchoutcome.h"

#include <QChar>
#include <QString>

#include <memory>

class TempFileWriter;

class BatchReport final
{
    Q_DISABLE_COPY_MOVE(BatchReport)

public:
    // Throws FileSystemException when the report cannot be started.
    BatchReport(const QString &folder, QChar delimiter);
    ~BatchReport();

    [[nodiscard]] static QString pathIn(const QString &folder);
    [[nodiscard]] static QString statusText(BatchRowOutcome::Status status);
    // "TKGM", or the cache mark of the answer used.
    [[nodiscard]] static QString sourceText(const BatchRowOutcome &outcome);

    void add(const BatchRowOutcome &outcome);
    // Puts the report in place; throws FileSystemException.
    void commit();

private:
    const QChar m_delimiter;
    std::unique_ptr<TempFileWriter> m_writer;
};
