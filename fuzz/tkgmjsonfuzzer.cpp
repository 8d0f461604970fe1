// Holds the land registry's response gate and record reading to their promises for any body:
// an answer is a JSON value or a TkgmApiException, never anything else; a list is read or
// fails with TkgmTypeError; a parcel record read from an object survives the trip through its
// own JSON form unchanged.
#include <parcelrecord.h>
#include <tkgmapiexception.h>
#include <tkgmgate.h>
#include <tkgmtypeerror.h>
#include <unitlist.h>

#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString statusMessage(int code, const QString &classification)
{
    return QString::number(code) + QStringLiteral(": ") + classification;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte picks the status: mostly 200, sometimes another.
    if (size == 0)
        return 0;
    const int status = data[0] < 224 ? 200 : 400 + data[0] - 224;
    const TkgmResponse response{
        status, QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))};

    QJsonValue value;
    try {
        value = acceptTkgmResponse(response, statusMessage);
    } catch (const TkgmApiException &) {
        return 0;
    }
    try {
        [[maybe_unused]] const QList<UnitItem> items = readUnitList(value);
    } catch (const TkgmTypeError &) {
    }
    const QJsonValue properties = value.toObject().value(QLatin1String("properties"));
    const QJsonObject source = properties.isObject() ? properties.toObject() : value.toObject();
    const ParcelRecord record = ParcelRecord::fromJson(source);
    if (!(ParcelRecord::fromJson(record.toJson()) == record)) {
        std::fprintf(stderr, "invariant broken: record changed on its own JSON form\n");
        std::abort();
    }
    return 0;
}
