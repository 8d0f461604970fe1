/*
 * Writes the batch report through a TempFileWriter. The constructor writes a UTF-8 byte-order mark
 * and the header line. add writes one line per outcome, with each cell quoted by csvCell. commit
 * has the writer put the file in place.
 */
#include "batchreport.h"

#include "batchinput.h"

#include <answercache.h>
#include <tempfilewriter.h>

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// An absent figure gives an empty cell, not 0.
QString optionalNumber(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QString();
}

}  // namespace

BatchReport::BatchReport(const QString &folder, QChar delimiter)
    : m_delimiter(delimiter), m_writer(std::make_unique<TempFileWriter>(pathIn(folder)))
{
    const QStringList header{
        u"satır"_s,  u"durum"_s, u"dosyalar"_s, u"NaN düzeltilen"_s, u"dönüştürülen koordinat"_s,
        u"kaynak"_s, u"hata"_s};
    m_writer->write("\xEF\xBB\xBF");
    m_writer->write((header.join(m_delimiter) + u"\r\n"_s).toUtf8());
}

BatchReport::~BatchReport() = default;

QString BatchReport::pathIn(const QString &folder)
{
    return QDir(folder).filePath(u"toplu-indirme-raporu.csv"_s);
}

QString BatchReport::statusText(BatchRowOutcome::Status status)
{
    switch (status) {
        case BatchRowOutcome::Status::Pending:
            return u"bekliyor"_s;
        case BatchRowOutcome::Status::Saved:
            return u"kaydedildi"_s;
        case BatchRowOutcome::Status::Failed:
            return u"hata"_s;
    }
    return QString();
}

QString BatchReport::sourceText(const BatchRowOutcome &outcome)
{
    // Pending rows have no source, and neither do failures that list no files and have no cache
    // time. Otherwise a cache time wins, then an earlier run, then the live answer; so a failed
    // row that lists files but has no cache time reads "TKGM".
    if (outcome.status == BatchRowOutcome::Status::Pending ||
        (outcome.status == BatchRowOutcome::Status::Failed && outcome.files.isEmpty() &&
         !outcome.cachedAt))
        return QString();
    if (outcome.cachedAt)
        return cacheMark(*outcome.cachedAt);
    if (outcome.savedEarlier)
        return u"önceki çalıştırma"_s;
    return u"TKGM"_s;
}

void BatchReport::add(const BatchRowOutcome &outcome)
{
    // This order must match the header written in the constructor.
    const QStringList cells{QString::number(outcome.row),
                            statusText(outcome.status),
                            outcome.files.join(u", "_s),
                            optionalNumber(outcome.nanFixed),
                            optionalNumber(outcome.coordsTransformed),
                            sourceText(outcome),
                            outcome.error};
    QStringList line;
    for (const QString &cell : cells) line.append(csvCell(cell, m_delimiter));
    m_writer->write((line.join(m_delimiter) + u"\r\n"_s).toUtf8());
}

void BatchReport::commit()
{
    m_writer->commit();
}
