/*
 * Checks the JSON of one query or download event key by key and stores it under the user and
 * session of the caller's access token. readQuery and readDownload run an EventReader over the
 * event's keys in a fixed order, producing either the event or the first problem found. submit
 * then hashes the token, looks it up and inserts the event inside one database job, so the token
 * check and the insert share one transaction. A token that is not well formed is refused before
 * any database work, and a malformed event is reported as invalid only to a caller whose token is
 * valid.
 */
#include "telemetryservice.h"

#include "crypto.h"
#include "database.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Plausible bounds: counts and sizes within 32 bits, a request shorter than a week, texts as
// long as the program's own ever are. Sums over many events then stay far from overflowing.
constexpr qint64 maxCount = 2147483647;
// Seven days in milliseconds, 604800000; the LL suffix makes the product a 64-bit value.
constexpr qint64 maxDurationMs = 7 * 24 * 3600 * 1000LL;
constexpr int maxWordLength = 32;    // queryType, format, ada, parsel
constexpr int maxPlaceLength = 100;  // il, ilce, mahalle
constexpr int maxFileNameLength = 255;
constexpr int maxDeviceIdLength = 128;
constexpr int maxMessageLength = 1000;  // errorMessage, cut beyond

// True for the code points that cleaned() drops as bidi controls, so they never reach the stored
// text.
bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Reads the keys of one event in order and remembers the first problem.
class EventReader
{
public:
    // Holds a reference, so a reader must not outlive the JSON object it reads; readQuery and
    // readDownload keep both on their stack.
    explicit EventReader(const QJsonObject &object) : m_object(object) {}

    // Empty while every key read so far was acceptable; each setter writes it only while it is
    // empty, so only the first problem is kept.
    [[nodiscard]] const QString &problem() const { return m_problem; }

    // On a wrong type the problem is recorded and the empty text of the non-string value still
    // goes through cleaned; the caller then returns the problem, so that text is never stored.
    QString text(const char *key, int maxLength)
    {
        const QJsonValue value = lookup(key);
        if (!value.isString())
            fail(key, value, u"metin"_qs);
        return cleaned(key, value.toString(), maxLength);
    }

    // Only JSON null gives no value; a missing key is undefined rather than null, so lookup
    // reports it as missing and an empty text is returned.
    std::optional<QString> optionalText(const char *key, int maxLength)
    {
        const QJsonValue value = lookup(key);
        if (value.isNull())
            return std::nullopt;
        if (!value.isString())
            fail(key, value, u"metin ya da null"_qs);
        return cleaned(key, value.toString(), maxLength);
    }

    // A message for people: line breaks and tabs become blanks, and a long one is cut.
    std::optional<QString> message(const char *key)
    {
        // Line breaks and tabs are replaced before cleaning because they are control characters,
        // which cleaned would refuse; no length is passed to cleaned, so a long message is cut
        // rather than refused.
        const QJsonValue value = lookup(key);
        if (value.isNull())
            return std::nullopt;
        if (!value.isString())
            fail(key, value, u"metin ya da null"_qs);
        QString text = value.toString();
        for (QChar &c : text) {
            if (c == u'\n' || c == u'\r' || c == u'\t')
                c = u' ';
        }
        text = cleaned(key, text, -1);
        // Cut to 999 characters plus one ellipsis, so a 1500-character message is stored as
        // exactly 1000.
        if (text.size() > maxMessageLength)
            text = text.left(maxMessageLength - 1) + QChar(0x2026);
        return text;
    }

    // A value that is not an integer or is out of range records a problem and yields 0; the caller
    // then discards the event, so the 0 is never stored. Example: a durationMs of -5 or 700000000
    // fails, 250 passes.
    qint64 integer(const char *key, qint64 max)
    {
        const QJsonValue value = lookup(key);
        const std::optional<qint64> number = asInteger(value);
        if (!number || *number < 0 || *number > max)
            fail(key, value, u"0 ile %1 arasında bir tamsayı"_qs.arg(max));
        return number.value_or(0);
    }

    // Like integer, but JSON null is allowed and gives no value.
    std::optional<qint64> optionalInteger(const char *key, qint64 max)
    {
        const QJsonValue value = lookup(key);
        if (value.isNull())
            return std::nullopt;
        const std::optional<qint64> number = asInteger(value);
        if (!number || *number < 0 || *number > max)
            fail(key, value, u"0 ile %1 arasında bir tamsayı ya da null"_qs.arg(max));
        return number;
    }

    bool boolean(const char *key)
    {
        const QJsonValue value = lookup(key);
        if (!value.isBool())
            fail(key, value, u"true ya da false"_qs);
        return value.toBool();
    }

private:
    // Records the key as missing unless an earlier problem is kept; the undefined value it then
    // returns makes fail stay silent, so a missing key is named as missing, not as having the
    // wrong type.
    QJsonValue lookup(const char *key)
    {
        const QString name = QLatin1String(key);
        if (!m_object.contains(name) && m_problem.isEmpty())
            m_problem = u"Geçersiz olay: \"%1\" alanı eksik."_qs.arg(name);
        return m_object.value(name);
    }

    // Undefined values are skipped because lookup has already named the key as missing.
    void fail(const char *key, const QJsonValue &value, const QString &expected)
    {
        if (m_problem.isEmpty() && !value.isUndefined())
            m_problem =
                u"Geçersiz olay: \"%1\" alanı %2 olmalı."_qs.arg(QLatin1String(key), expected);
    }

    void refuse(const char *key, const QString &why)
    {
        if (m_problem.isEmpty())
            m_problem = u"Geçersiz olay: \"%1\" alanı %2."_qs.arg(QLatin1String(key), why);
    }

    // NFC without bidi controls (they would turn the text around on the usage page); control
    // characters are refused (PostgreSQL cannot store NUL, and no field needs one).
    QString cleaned(const char *key, const QString &text, int maxLength)
    {
        QString plain;
        plain.reserve(text.size());
        for (const QChar c : text) {
            if (isBidiControl(c.unicode()))
                continue;
            // Other_Control covers the C0 and C1 controls, NUL included; the first one ends
            // cleaning with an empty result and a recorded problem.
            if (c.category() == QChar::Other_Control) {
                refuse(key, u"denetim karakteri içeremez"_qs);
                return {};
            }
            plain.append(c);
        }
        // Normalised after the bidi controls are removed and before the length check, so the limit
        // applies to the NFC form, counted in UTF-16 code units as QString::size counts them.
        plain = plain.normalized(QString::NormalizationForm_C);
        // A negative maxLength means no limit; message relies on this.
        if (maxLength >= 0 && plain.size() > maxLength) {
            refuse(key, u"en çok %1 karakter olabilir"_qs.arg(maxLength));
            return {};
        }
        return plain;
    }

    static std::optional<qint64> asInteger(const QJsonValue &value)
    {
        if (!value.isDouble())
            return std::nullopt;
        // A number the JSON parser kept as a 64-bit integer is taken as is; any other number is a
        // double and is checked below.
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return variant.toLongLong();
        const double number = value.toDouble();
        // Integral numbers written with a fraction ("5.0") are integers too, within what a
        // double holds exactly.
        if (std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
            return std::nullopt;
        // Example: 5.0 gives 5, while 5.5 and 1e300 give no value.
        return qint64(number);
    }

    const QJsonObject &m_object;
    QString m_problem;
};

}  // namespace

TelemetryService::TelemetryService(Database &database, const Clock &clock)
    : m_database(database), m_clock(clock)
{
}

std::variant<QueryEvent, QString> TelemetryService::readQuery(const QJsonObject &object)
{
    EventReader reader(object);
    QueryEvent event;
    // The keys are read in this order, so when several are wrong the problem names the first of
    // them here.
    event.queryType = reader.text("queryType", maxWordLength);
    event.mahalleId = reader.integer("mahalleId", maxCount);
    event.ada = reader.text("ada", maxWordLength);
    event.parsel = reader.text("parsel", maxWordLength);
    event.il = reader.optionalText("il", maxPlaceLength);
    event.ilce = reader.optionalText("ilce", maxPlaceLength);
    event.mahalle = reader.optionalText("mahalle", maxPlaceLength);
    event.success = reader.boolean("success");
    event.errorMessage = reader.message("errorMessage");
    event.durationMs = reader.integer("durationMs", maxDurationMs);
    event.deviceId = reader.text("deviceId", maxDeviceIdLength);
    if (!reader.problem().isEmpty())
        return reader.problem();
    return event;
}

std::variant<DownloadEvent, QString> TelemetryService::readDownload(const QJsonObject &object)
{
    EventReader reader(object);
    DownloadEvent event;
    event.format = reader.text("format", maxWordLength);
    event.mahalleId = reader.integer("mahalleId", maxCount);
    event.ada = reader.text("ada", maxWordLength);
    event.parsel = reader.text("parsel", maxWordLength);
    event.fileName = reader.text("fileName", maxFileNameLength);
    event.fileSize = reader.optionalInteger("fileSize", maxCount);
    event.success = reader.boolean("success");
    event.errorMessage = reader.message("errorMessage");
    event.durationMs = reader.integer("durationMs", maxDurationMs);
    event.dxfFixed = reader.boolean("dxfFixed");
    event.nanFixed = reader.optionalInteger("nanFixed", maxCount);
    event.coordsTransformed = reader.optionalInteger("coordsTransformed", maxCount);
    event.deviceId = reader.text("deviceId", maxDeviceIdLength);
    if (!reader.problem().isEmpty())
        return reader.problem();
    return event;
}

namespace {

QCoro::Task<bool> tokenIsValid(Database &database, QString digest, qint64 now)
{
    auto lookup = database.run(
        [digest, now](Store &store) { return store.findAccessToken(digest, now).has_value(); });
    co_return co_await std::move(lookup);
}

template <typename Event, typename Insert>
QCoro::Task<TelemetryService::Outcome> submit(Database &database, qint64 now, QString accessToken,
                                              std::variant<Event, QString> read, Insert insert)
{
    using Outcome = TelemetryService::Outcome;
    using Status = TelemetryService::Status;
    // A token that is not well formed is refused without touching the database.
    if (!Crypto::isWellFormedToken(accessToken))
        co_return Outcome{Status::Unauthorized, {}};
    const QString digest = Crypto::digest(accessToken);
    // The token is checked before the problem is reported, so a caller without a valid token gets
    // Unauthorized whether or not its event was well formed.
    if (const QString *problem = std::get_if<QString>(&read)) {
        // A malformed event is only worth a 400 to a caller with a valid token.
        auto check = tokenIsValid(database, digest, now);
        const bool valid = co_await std::move(check);
        co_return valid ? Outcome{Status::Invalid, *problem} : Outcome{Status::Unauthorized, {}};
    }
    const Event event = std::get<Event>(read);
    // The lambda captures digest, now, event and insert by value, so it keeps its own copies while
    // the job is pending after this coroutine suspends.
    auto job = database.run([digest, now, event, insert](Store &store) {
        // The token is looked up again inside the same job as the insert: an event is stored only
        // when its token was valid at `now`, which is also recorded as the event's receipt time.
        const auto identity = store.findAccessToken(digest, now);
        if (!identity)
            return false;
        insert(store, event, EventOrigin{identity->userId, identity->sessionId, now});
        return true;
    });
    const bool stored = co_await std::move(job);
    co_return stored ? Outcome{Status::Accepted, {}} : Outcome{Status::Unauthorized, {}};
}

}  // namespace

// Makes the same checks submit makes before storing: the token must be well formed and found
// unexpired at the clock's current time.
QCoro::Task<bool> TelemetryService::validToken(QString accessToken)
{
    if (!Crypto::isWellFormedToken(accessToken))
        co_return false;
    auto check = tokenIsValid(m_database, Crypto::digest(accessToken), m_clock.nowMs());
    co_return co_await std::move(check);
}

QCoro::Task<TelemetryService::Outcome> TelemetryService::submitQuery(QString accessToken,
                                                                     QJsonObject object)
{
    // readQuery runs before submit is entered, so the event is parsed even when the token is then
    // refused.
    auto submission =
        submit<QueryEvent>(m_database, m_clock.nowMs(), accessToken, readQuery(object),
                           [](Store &store, const QueryEvent &event, const EventOrigin &origin) {
                               store.insertQueryEvent(event, origin);
                           });
    co_return co_await std::move(submission);
}

QCoro::Task<TelemetryService::Outcome> TelemetryService::submitDownload(QString accessToken,
                                                                        QJsonObject object)
{
    auto submission = submit<DownloadEvent>(
        m_database, m_clock.nowMs(), accessToken, readDownload(object),
        [](Store &store, const DownloadEvent &event, const EventOrigin &origin) {
            store.insertDownloadEvent(event, origin);
        });
    co_return co_await std::move(submission);
}
