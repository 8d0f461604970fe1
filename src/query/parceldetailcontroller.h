// The parcel detail view's content and its file downloads: the header, chips and sections
// built from one ParcelRecord, the five format buttons, and the download of a format with
// its marker, its snack bars and the repair result sheet.
#pragma once

#include "downloadreport.h"

#include <answercache.h>
#include <fileoutput.h>
#include <parcelrecord.h>
#include <resultpresenter.h>
#include <telemetry.h>
#include <tkgmclient.h>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

class ParcelDetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant record READ recordValue WRITE setRecordValue NOTIFY recordChanged)
    Q_PROPERTY(TkgmClient *client READ client WRITE setClient NOTIFY servicesChanged)
    Q_PROPERTY(FileOutput *fileOutput READ fileOutput WRITE setFileOutput NOTIFY servicesChanged)
    // Where every download is reported; none reports nothing.
    Q_PROPERTY(Telemetry *telemetry READ telemetry WRITE setTelemetry NOTIFY servicesChanged)
    // Kept files saved in place of a download the registry refuses for its limit or cannot
    // serve; none keeps nothing.
    Q_PROPERTY(AnswerCache *cache READ cache WRITE setCache NOTIFY servicesChanged)
    // "Önbellekten · …" when the record shown came from the answer cache; empty otherwise.
    Q_PROPERTY(QString cacheMark READ cacheMark WRITE setCacheMark NOTIFY recordChanged)
    // Shows the outcome of a download that outlived the view.
    Q_PROPERTY(ResultPresenter *presenter READ presenter WRITE setPresenter NOTIFY servicesChanged)
    Q_PROPERTY(QString title READ title NOTIFY recordChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY recordChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY recordChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY recordChanged)
    Q_PROPERTY(QVariantList formats READ formats CONSTANT)
    Q_PROPERTY(QString downloadingFormat READ downloadingFormat NOTIFY downloadingFormatChanged)

public:
    static inline const QString missingIdentifiersText =
        QStringLiteral("Bu parsel için indirilebilir kimlik bilgisi yok.");
    static inline const QString downloadErrorPrefix = QStringLiteral("İndirme hatası: ");

    explicit ParcelDetailController(QObject *parent = nullptr);

    [[nodiscard]] const ParcelRecord &record() const { return m_record; }
    void setRecord(const ParcelRecord &record);
    [[nodiscard]] QVariant recordValue() const;
    void setRecordValue(const QVariant &record);
    [[nodiscard]] TkgmClient *client() const { return m_client; }
    void setClient(TkgmClient *client);
    [[nodiscard]] FileOutput *fileOutput() const { return m_fileOutput; }
    void setFileOutput(FileOutput *fileOutput);
    [[nodiscard]] Telemetry *telemetry() const { return m_telemetry; }
    void setTelemetry(Telemetry *telemetry);
    [[nodiscard]] AnswerCache *cache() const { return m_cache; }
    void setCache(AnswerCache *cache);
    [[nodiscard]] QString cacheMark() const { return m_cacheMark; }
    void setCacheMark(const QString &mark);
    [[nodiscard]] ResultPresenter *presenter() const { return m_presenter; }
    void setPresenter(ResultPresenter *presenter);

    // "adaNo / parselNo", "-" for an absent part.
    [[nodiscard]] QString title() const;
    // The "ozet" line; empty when there is none to show.
    [[nodiscard]] QString summary() const;
    // [{icon, text}] for alan, nitelik and pafta, each when present.
    [[nodiscard]] QVariantList chips() const;
    // [{title, icon, rows: [{label, value}]}]: rows with a blank value and sections
    // without rows left out.
    [[nodiscard]] QVariantList sections() const;
    // [{label, format, icon, filled}] in button order.
    [[nodiscard]] static QVariantList formats();
    // The format whose download was started last and has not finished; empty for none.
    [[nodiscard]] QString downloadingFormat() const { return m_downloadingFormat; }

    Q_INVOKABLE void startDownload(const QString &format);
    QCoro::Task<> download(QString format);
    // The view tells that the repair result sheet it opened for `sheet` has been closed.
    Q_INVOKABLE void finishRepairSheet(int sheet);

Q_SIGNALS:
    void recordChanged();
    void servicesChanged();
    void downloadingFormatChanged();
    void snackBarRequested(const QString &text);
    // The view opens the repair result sheet for this SavedDownload and calls
    // finishRepairSheet(sheet) once it is closed. The cache mark is empty unless the file
    // came from the answer cache.
    void repairSheetRequested(const QVariant &savedDownload, int sheet, const QString &cacheMark);
    void repairSheetClosed();

private:
    [[nodiscard]] static QCoro::Task<> sendDownloadReport(QPointer<Telemetry> telemetry,
                                                          DownloadReport report);
    void setDownloadingFormat(const QString &format);

    ParcelRecord m_record;
    QPointer<TkgmClient> m_client;
    QPointer<FileOutput> m_fileOutput;
    QPointer<Telemetry> m_telemetry;
    QPointer<AnswerCache> m_cache;
    QString m_cacheMark;
    QPointer<ResultPresenter> m_presenter;
    QString m_downloadingFormat;
    int m_lastSheet = 0;
    QSet<int> m_closedSheets;
};
