// The batch's input: a CSV file of parcels, as people save it from a spreadsheet. The first
// row names the columns (il, ilçe, mahalle, mahalleId, ada, parsel) in any order and letter
// case, with or without Turkish letters; other columns are ignored. Cells are separated by
// commas or semicolons (whichever the header row uses) and may be quoted. The text is UTF-8
// (with or without a byte-order mark) or, when it is not valid UTF-8, Windows-1254, the
// Turkish code page that spreadsheets on Turkish Windows save in.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <stdexcept>

// A file the batch cannot start from; the message is for the user, in Turkish.
class BatchInputError final : public std::runtime_error
{
public:
    explicit BatchInputError(const QString &message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

enum class TextEncoding { Utf8, Windows1254 };

// One parcel line of the file, cells as written (surrounding white space removed). A column
// the file does not have gives empty cells.
struct BatchRow
{
    // The row's number as a spreadsheet shows it: the header is row 1.
    int number = 0;
    QString il;
    QString ilce;
    QString mahalle;
    QString mahalleId;
    QString ada;
    QString parsel;
};

struct BatchInput
{
    TextEncoding encoding = TextEncoding::Utf8;
    QChar delimiter = u',';
    // Rows that are not empty, in file order.
    QList<BatchRow> rows;
};

// Reads and checks the file; throws BatchInputError.
[[nodiscard]] BatchInput readBatchInput(const QString &path);
[[nodiscard]] BatchInput parseBatchInput(const QByteArray &bytes);

[[nodiscard]] QString decodeWindows1254(QByteArrayView bytes);
// UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped), else Windows-1254.
[[nodiscard]] QString decodeCsvText(const QByteArray &bytes, TextEncoding *encoding);
// The records of CSV text: quoted cells may hold the delimiter, line breaks and doubled quotes.
[[nodiscard]] QList<QStringList> parseCsvRecords(QStringView text, QChar delimiter);
// ',' unless the header line holds more ';' outside quotes.
[[nodiscard]] QChar detectDelimiter(QStringView text);
// One cell for a CSV line: quoted when it holds the delimiter, a quote or a line break.
[[nodiscard]] QString csvCell(const QString &text, QChar delimiter);

// How large an input file may be.
inline constexpr qint64 maxBatchInputBytes = 64 * 1024 * 1024;
