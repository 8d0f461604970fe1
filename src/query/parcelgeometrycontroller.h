// The parcel detail view's "Parsel Geometrisi" card and what is made from the outline: the
// outline fitted to the card, the zone of the national grid and its neighbours, the corner
// table, the measured areas beside the registry's, the national-grid DXF, the corner table as
// CSV or on the clipboard, the parcel report as PDF or on paper, and the map in the browser.
#pragma once

#include <fileoutput.h>
#include <nationalgrid.h>
#include <parcelfeature.h>
#include <parcelsurvey.h>
#include <tkgmclient.h>

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ParcelGeometryController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant record READ recordValue WRITE setRecordValue NOTIFY recordChanged)
    // A ParcelGeometry, or nothing when the answer had no usable outline.
    Q_PROPERTY(QVariant geometry READ geometryValue WRITE setGeometryValue NOTIFY surveyChanged)
    Q_PROPERTY(TkgmClient *client READ client WRITE setClient NOTIFY servicesChanged)
    Q_PROPERTY(FileOutput *fileOutput READ fileOutput WRITE setFileOutput NOTIFY servicesChanged)
    Q_PROPERTY(QDateTime queriedAt READ queriedAt WRITE setQueriedAt NOTIFY recordChanged)
    Q_PROPERTY(bool available READ available NOTIFY surveyChanged)
    // "Geometri yok", or why the coordinates could not be worked out.
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY surveyChanged)
    // [{meridian, name, automatic}] west to east: the centroid's zone and its neighbours.
    Q_PROPERTY(QVariantList zones READ zones NOTIFY surveyChanged)
    // The chosen zone's central meridian (27 … 45); 0 without an outline.
    Q_PROPERTY(int zone READ zone WRITE setZone NOTIFY surveyChanged)
    Q_PROPERTY(QString zoneName READ zoneName NOTIFY surveyChanged)
    Q_PROPERTY(QStringList columns READ columns NOTIFY surveyChanged)
    // [{number, cells: [five texts], hole}]
    Q_PROPERTY(QVariantList corners READ corners NOTIFY surveyChanged)
    // [{label, value, marked}]
    Q_PROPERTY(QVariantList measures READ measures NOTIFY surveyChanged)
    Q_PROPERTY(QString measureNote READ measureNote NOTIFY surveyChanged)
    // "dxf-tm", "csv", "pdf" or "print" while that file is being made; empty otherwise.
    Q_PROPERTY(QString busyAction READ busyAction NOTIFY busyActionChanged)

public:
    static inline const QString noGeometryText = QStringLiteral("Geometri yok");
    static inline const QString dxfLabel = QStringLiteral("DXF (ITRF96 TM)");
    static inline const QString copiedText =
        QStringLiteral("Köşe koordinatları panoya kopyalandı.");
    static inline const QString savedPrefix = QStringLiteral("Kaydedildi: ");
    static inline const QString saveErrorPrefix = QStringLiteral("Kaydedilemedi: ");
    static inline const QString downloadErrorPrefix = QStringLiteral("İndirme hatası: ");
    // Corner numbers are drawn in the card up to this many corners; the table has them all.
    static constexpr int numberedCornerLimit = 60;
    // Room kept free round the outline in the card: for the corner numbers on every side, the
    // north arrow at the top right and the scale bar at the bottom left.
    static constexpr qreal insetLeft = 28, insetTop = 28, insetRight = 48, insetBottom = 46;

    explicit ParcelGeometryController(QObject *parent = nullptr);
    ~ParcelGeometryController() override;

    [[nodiscard]] const ParcelRecord &record() const { return m_record; }
    void setRecord(const ParcelRecord &record);
    [[nodiscard]] QVariant recordValue() const;
    void setRecordValue(const QVariant &record);
    void setGeometry(std::optional<ParcelGeometry> geometry);
    [[nodiscard]] QVariant geometryValue() const;
    void setGeometryValue(const QVariant &geometry);
    [[nodiscard]] TkgmClient *client() const { return m_client; }
    void setClient(TkgmClient *client);
    [[nodiscard]] FileOutput *fileOutput() const { return m_fileOutput; }
    void setFileOutput(FileOutput *fileOutput);
    [[nodiscard]] QDateTime queriedAt() const { return m_queriedAt; }
    void setQueriedAt(const QDateTime &at);

    [[nodiscard]] bool available() const { return m_survey.has_value(); }
    [[nodiscard]] QString unavailableText() const;
    [[nodiscard]] const std::optional<ParcelSurvey> &survey() const { return m_survey; }
    [[nodiscard]] QVariantList zones() const;
    [[nodiscard]] int zone() const;
    void setZone(int meridian);
    [[nodiscard]] QString zoneName() const;
    [[nodiscard]] QStringList columns() const;
    [[nodiscard]] QVariantList corners() const;
    [[nodiscard]] QVariantList measures() const;
    [[nodiscard]] QString measureNote() const;
    [[nodiscard]] QString busyAction() const { return m_busyAction; }

    // The outline fitted into a width × height box less the insets, north up, at one scale
    // for both axes, centred there: {outline: [QPolygonF closed], holes: [QPolygonF closed],
    // corners: [{x, y, labelX, labelY, number}], numbered, scaleBarWidth, scaleBarText,
    // pixelsPerMetre}.
    Q_INVOKABLE QVariantMap layout(qreal width, qreal height) const;

    // The corner table, tab-separated, for the clipboard.
    [[nodiscard]] QString tableText() const;
    [[nodiscard]] QUrl mapUrl() const;
    [[nodiscard]] QString dataSource() const;

    Q_INVOKABLE void copyTable();
    Q_INVOKABLE void openMap();
    Q_INVOKABLE void startSaveDxf();
    Q_INVOKABLE void startSaveCsv();
    Q_INVOKABLE void startSaveReport();
    Q_INVOKABLE void startPrintReport();
    QCoro::Task<> saveDxf();
    QCoro::Task<> saveCsv();
    QCoro::Task<> saveReport();
    QCoro::Task<> printReport();

Q_SIGNALS:
    void recordChanged();
    void surveyChanged();
    void servicesChanged();
    void busyActionChanged();
    void snackBarRequested(const QString &text);

private:
    // Makes the file and saves it through the save dialog and the free-name rule.
    QCoro::Task<> save(QString action, QString fileName, QByteArray bytes, QString errorPrefix);
    void survey(std::optional<TmZone> zone);
    void setBusyAction(const QString &action);

    ParcelRecord m_record;
    std::optional<ParcelGeometry> m_geometry;
    std::optional<ParcelSurvey> m_survey;
    QString m_problem;
    std::unique_ptr<NationalGrid> m_grid;
    QPointer<TkgmClient> m_client;
    QPointer<FileOutput> m_fileOutput;
    QDateTime m_queriedAt;
    QString m_busyAction;
};
