/*
 * Turns the bytes of a parcel CSV into a BatchInput. readBatchInput loads at most
 * maxBatchInputBytes and passes them to parseBatchInput, which decodes them, takes the delimiter
 * from a "sep=" line or from detectDelimiter, and splits the text with parseCsvRecords. The first
 * record is the header: headerKey and columnOf map its cells to Column values, and each later
 * non-blank record becomes a BatchRow. Every rejection is thrown as BatchInputError with a Turkish
 * message. csvCell quotes cells by the same rules that parseCsvRecords reads.
 */
#include "batchinput.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// 0x80 to 0x9F of Windows-1254; zero where the code page has no character.
constexpr std::array<char16_t, 32> windows1254High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178,
};

// The columns parseBatchInput looks for; a header cell that names none of them is ignored.
enum class Column { Il, Ilce, Mahalle, MahalleId, Ada, Parsel };

// A header cell as people write it: letter case, Turkish letters, blanks, "_" and "-" aside.
QString headerKey(const QString &cell)
{
    // Folds one character at a time: Turkish letters in either case become their base letter,
    // every dotted and dotless i becomes 'i', separators are dropped, and anything else is
    // lower-cased. So "İlçe", "ILCE" and "il_ce" all give "ilce", and "Mahalle Id" gives
    // "mahalleid".
    QString key;
    for (QChar c : cell) {
        switch (c.unicode()) {
            case u'ç':
            case u'Ç':
                key += u'c';
                break;
            case u'ğ':
            case u'Ğ':
                key += u'g';
                break;
            case u'ı':
            case u'I':
            case u'İ':
            case u'i':
                key += u'i';
                break;
            case u'ö':
            case u'Ö':
                key += u'o';
                break;
            case u'ş':
            case u'Ş':
                key += u's';
                break;
            case u'ü':
            case u'Ü':
                key += u'u';
                break;
            case u' ':
            case u'_':
            case u'-':
            case u'.':
            case u'\t':
            case 0xFEFF:
                break;
            default:
                key += c.toLower();
        }
    }
    return key;
}

std::optional<Column> columnOf(const QString &cell)
{
    // The keys are already in headerKey's folded form; the table is built once, on the first call.
    static const QHash<QString, Column> columns = {
        {u"il"_s, Column::Il},           {u"ilce"_s, Column::Ilce},
        {u"mahalle"_s, Column::Mahalle}, {u"mahalleid"_s, Column::MahalleId},
        {u"ada"_s, Column::Ada},         {u"parsel"_s, Column::Parsel},
    };
    const auto found = columns.constFind(headerKey(cell));
    if (found == columns.cend())
        return std::nullopt;
    return *found;
}

// A record counts as blank when every cell is empty or white space. Such records are skipped as
// rows and refused as a header.
bool isBlankRecord(const QStringList &record)
{
    for (const QString &cell : record) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

}  // namespace

BatchInputError::BatchInputError(const QString &message) : std::runtime_error(message.toStdString())
{
}

// Gives exactly one UTF-16 unit per byte. Bytes 0x80–0x9F are looked up in windows1254High, and
// its empty entries become U+FFFD. Six bytes above 0x9F become the Turkish letters listed below.
// Every other byte keeps its own value as the code point.
QString decodeWindows1254(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        char16_t c = b;
        if (b >= 0x80 && b <= 0x9F) {
            c = windows1254High[b - 0x80];
            if (c == 0)
                c = 0xFFFD;
        } else {
            switch (b) {
                case 0xD0:
                    c = u'Ğ';
                    break;
                case 0xDD:
                    c = u'İ';
                    break;
                case 0xDE:
                    c = u'Ş';
                    break;
                case 0xF0:
                    c = u'ğ';
                    break;
                case 0xFD:
                    c = u'ı';
                    break;
                case 0xFE:
                    c = u'ş';
                    break;
                default:
                    break;
            }
        }
        text += QChar(c);
    }
    return text;
}

QString decodeCsvText(const QByteArray &bytes, TextEncoding *encoding)
{
    // The whole buffer is decoded in one go, so a single invalid sequence anywhere sends all the
    // bytes to Windows-1254; a file is never decoded half one way and half the other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        // Dropping the mark keeps it out of the first header cell and out of the "sep=" test in
        // parseBatchInput.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        if (encoding)
            *encoding = TextEncoding::Utf8;
        return text;
    }
    if (encoding)
        *encoding = TextEncoding::Windows1254;
    return decodeWindows1254(bytes);
}

// Only the first line is counted: a line break outside quotes ends the scan, but one inside a
// quoted cell does not. A tie gives ','. For example, "il;ilçe;ada,x" has 2 semicolons and 1
// comma, so it gives ';'.
QChar detectDelimiter(QStringView text)
{
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    return semicolons > commas ? u';' : u',';
}

// Makes one pass with two flags: quoted while inside a quoted cell, and cellStarted once the cell
// has content or an opening quote. A quote opens quoting only as a cell's first character. Inside
// quotes, a doubled quote gives one quote and a lone quote closes the cell. A blank line becomes a
// record with one empty cell.
QList<QStringList> parseCsvRecords(QStringView text, QChar delimiter)
{
    QList<QStringList> records;
    QStringList record;
    QString cell;
    bool quoted = false;
    bool cellStarted = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"') {
                cell += c;
            } else if (i + 1 < size && text[i + 1] == u'"') {
                cell += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == u'"' && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == delimiter) {
            record.append(std::exchange(cell, QString()));
            cellStarted = false;
        } else if (c == u'\n' || c == u'\r') {
            // "\r\n" counts as a single break, so Windows line ends do not add an empty record
            // between lines.
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            record.append(std::exchange(cell, QString()));
            records.append(std::exchange(record, QStringList()));
            cellStarted = false;
        } else {
            // A quote inside an unquoted cell is an ordinary character.
            cell += c;
            cellStarted = true;
        }
    }
    // The last record is kept even when the text has no final line break. "a,b" ends the loop with
    // record ["a"] and cell "b", which gives ["a","b"]; "a," gives ["a",""].
    if (cellStarted || !cell.isEmpty() || !record.isEmpty()) {
        record.append(cell);
        records.append(record);
    }
    return records;
}

// A cell that needs quoting has its inner quotes doubled and is then wrapped in quotes, so a"b
// becomes "a""b".
QString csvCell(const QString &text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

BatchInput parseBatchInput(const QByteArray &bytes)
{
    // Without this check, UTF-16 bytes would fail as UTF-8 and then be misread as Windows-1254.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw BatchInputError(
            u"CSV dosyası UTF-16 ile kaydedilmiş; UTF-8 ya da Windows-1254 "
            "(Türkçe) olarak kaydedin."_s);
    BatchInput input;
    QString text = decodeCsvText(bytes, &input.encoding);
    // Spreadsheets write and read a first line "sep=;" that names the delimiter.
    if (text.startsWith(u"sep="_s, Qt::CaseInsensitive) && text.size() > 4 &&
        (text.size() == 5 || text.at(5) == u'\r' || text.at(5) == u'\n')) {
        // The single character after "sep=" becomes the delimiter, but only when the line ends
        // right after it. The line and the breaks that follow it are removed, so the header record
        // comes first.
        input.delimiter = text.at(4);
        text.remove(0, 5);
        while (text.startsWith(u'\r') || text.startsWith(u'\n')) text.remove(0, 1);
    } else {
        input.delimiter = detectDelimiter(text);
    }
    const QList<QStringList> records = parseCsvRecords(text, input.delimiter);
    if (records.isEmpty() || isBlankRecord(records.first()))
        throw BatchInputError(u"CSV dosyası boş ya da ilk satırında sütun adları yok."_s);

    QHash<Column, qsizetype> columns;
    const QStringList &header = records.first();
    // The index stored for each Column is where every later record is read. A header that names
    // one column twice, such as "İl" and "IL", is refused.
    for (qsizetype i = 0; i < header.size(); ++i) {
        const std::optional<Column> column = columnOf(header.at(i));
        if (!column)
            continue;
        if (columns.contains(*column))
            throw BatchInputError(u"\""_s + header.at(i).trimmed() +
                                  u"\" sütunu CSV dosyasında iki kez var."_s);
        columns.insert(*column, i);
    }
    // ada and parsel are always required. The place needs either mahalleId or all three of il,
    // ilçe and mahalle; both forms may be present.
    if (!columns.contains(Column::Ada) || !columns.contains(Column::Parsel))
        throw BatchInputError(
            u"CSV dosyasının ilk satırında \"ada\" ve \"parsel\" sütunları bulunamadı. İlk satır "
            "sütun adlarını taşımalı: il, ilçe, mahalle (ya da mahalleId), ada, parsel."_s);
    const bool byNames = columns.contains(Column::Il) && columns.contains(Column::Ilce) &&
                         columns.contains(Column::Mahalle);
    if (!byNames && !columns.contains(Column::MahalleId))
        throw BatchInputError(
            u"CSV dosyasında ya \"mahalleId\" sütunu ya da \"il\", \"ilçe\" "
            "ve \"mahalle\" sütunlarının üçü birden bulunmalı."_s);

    // QStringList::value gives an empty string past the end, so a short record and an absent
    // column both give an empty cell.
    const auto cell = [&columns](const QStringList &record, Column column) {
        const qsizetype index = columns.value(column, -1);
        return index >= 0 ? record.value(index).trimmed() : QString();
    };
    // The header is row 1, so record r is row r + 1; for example, r = 1 is row 2. Blank records
    // are skipped but still counted, so the rows after them keep their numbers.
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList &record = records.at(r);
        if (isBlankRecord(record))
            continue;
        input.rows.append(BatchRow{int(r + 1), cell(record, Column::Il), cell(record, Column::Ilce),
                                   cell(record, Column::Mahalle), cell(record, Column::MahalleId),
                                   cell(record, Column::Ada), cell(record, Column::Parsel)});
    }
    return input;
}

BatchInput readBatchInput(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BatchInputError(u"CSV dosyası açılamadı: "_s + file.errorString() + u" — "_s + path);
    if (file.size() > maxBatchInputBytes)
        throw BatchInputError(u"CSV dosyası çok büyük: en çok 64 MB kabul edilir."_s);
    // The size was checked before reading. Reading one byte past the limit still catches a file
    // that grew after that check.
    const QByteArray bytes = file.read(maxBatchInputBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw BatchInputError(u"CSV dosyası okunamadı: "_s + file.errorString() + u" — "_s + path);
    if (bytes.size() > maxBatchInputBytes)
        throw BatchInputError(u"CSV dosyası çok büyük: en çok 64 MB kabul edilir."_s);
    return parseBatchInput(bytes);
}
