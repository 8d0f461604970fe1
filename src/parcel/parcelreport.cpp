/*
 * Lays out the one-or-more page A4 parcel report in millimetres. Page turns millimetres into
 * device units through a scale taken from the device's DPI. paginate fixes the rows per page
 * beforehand, so every footer can print the total page count while the pages are being drawn.
 * paint draws the first page top to bottom in a fixed order: title, attributes, measures, then the
 * outline in a frame, the scale bar and the north arrow. It then fills the corner table, starting
 * a new page each time a page's row allowance runs out. pdf runs paint on a QPdfWriter into
 * memory; paint can also be given a printer.
 */
#include "parcelreport.h"

#include "areasummary.h"
#include "cornertable.h"
#include "labelplacement.h"
#include "parcelattributes.h"

#include <mapscale.h>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// A4 portrait in millimetres, with a 15 mm margin on every side.
constexpr double pageWidth = 210, pageHeight = 297, margin = 15;
constexpr double contentWidth = pageWidth - 2 * margin;
constexpr double rowHeight = 5.2;
// The footer sits below the bottom margin line, at 286 mm.
constexpr double footerTop = pageHeight - margin + 4;
// Where the corner table may run to on a page.
constexpr double tableBottom = pageHeight - margin - 2;
// The first page above the table: title, attributes, measures, the outline.
constexpr double firstTableTop = 226;
// Pages after the first start the table at the top margin.
constexpr double nextTableTop = margin;
const QColor ink(0x1B, 0x1C, 0x1B);
const QColor muted(0x5A, 0x61, 0x5E);
const QColor accent(0x0E, 0x7C, 0x66);
const QColor warning(0xB3, 0x26, 0x1E);
const QColor rule(0xC4, 0xC9, 0xC6);

// With the first page's 231 mm to 280 mm: 49 / 5.2 = 9.42, floor 9, less the header row gives 8. A
// later page gets floor(265 / 5.2) - 1 = 49.
int rowsBetween(double top, double bottom)
{
    // One row of the table's header on every page.
    return std::max(0, int(std::floor((bottom - top) / rowHeight)) - 1);
}

// Millimetres on the page to device units.
class Page
{
public:
    // dotsPerMm is the device DPI divided by 25.4, so all page positions are given in millimetres.
    Page(QPainter &painter, double dotsPerMm) : m_painter(painter), m_scale(dotsPerMm) {}

    [[nodiscard]] double mm(double value) const { return value * m_scale; }
    [[nodiscard]] QPointF at(double x, double y) const { return {mm(x), mm(y)}; }
    [[nodiscard]] QRectF rect(double x, double y, double w, double h) const
    {
        return {mm(x), mm(y), mm(w), mm(h)};
    }

    // Sets the painter's font, which stays in force until the next call, so each text call must
    // follow the font it needs.
    void font(double points, int weight = QFont::Normal)
    {
        QFont font(QStringLiteral("Inter"));
        font.setStyleHint(QFont::SansSerif);
        // Without shaping, Inter keeps its plain glyphs: its contextual forms (the colon
        // between digits, brackets around capitals) would not read back from the PDF.
        font.setStyleStrategy(QFont::PreferNoShaping);
        font.setPointSizeF(points);
        font.setWeight(QFont::Weight(weight));
        m_painter.setFont(font);
    }
    void text(double x, double y, double w, double h, const QString &text, Qt::Alignment align,
              const QColor &colour = ink)
    {
        m_painter.setPen(colour);
        // Each text draws on one line inside its millimetre box, aligned as given.
        m_painter.drawText(rect(x, y, w, h), int(align) | Qt::TextSingleLine, text);
    }
    void line(double x1, double y1, double x2, double y2, const QColor &colour = rule,
              double width = 0.2)
    {
        m_painter.setPen(QPen(colour, mm(width)));
        m_painter.drawLine(at(x1, y1), at(x2, y2));
    }

    QPainter &painter() { return m_painter; }

private:
    QPainter &m_painter;
    double m_scale;
};

}  // namespace

// The row allowances and page count, computed once by paginate and shared by the table loop and
// the footers.
struct ParcelReport::Pages
{
    int firstPageRows = 0;
    int rowsPerPage = 0;
    int count = 1;
};

ParcelReport::ParcelReport(ParcelRecord record, ParcelSurvey survey, QDateTime queriedAt,
                           QString dataSource)
    : m_record(std::move(record)),
      m_survey(std::move(survey)),
      m_queriedAt(std::move(queriedAt)),
      m_dataSource(std::move(dataSource))
{
}

// The usable drawing area is the frame less its insets on each side. The outline's grid extent has
// to fit it at the chosen standard scale.
long long ParcelReport::scaleDenominator() const
{
    return standardScaleDenominator(m_survey.bounds.width(), m_survey.bounds.height(),
                                    drawingWidthMm - drawingInsetMm - drawingInsetRightMm,
                                    drawingHeightMm - drawingInsetMm - drawingInsetBottomMm);
}

// With 20 corners: 8 on the first page, 12 left, and 1 + (12 + 48) / 49 = 2 pages. With 8 or
// fewer, or none, it is 1 page.
ParcelReport::Pages ParcelReport::paginate() const
{
    Pages pages;
    pages.firstPageRows = rowsBetween(firstTableTop + 5, tableBottom);
    pages.rowsPerPage = rowsBetween(nextTableTop, tableBottom);
    const int rest = std::max(0, int(m_survey.corners.size()) - pages.firstPageRows);
    pages.count = 1 + (rest + pages.rowsPerPage - 1) / pages.rowsPerPage;
    return pages;
}

int ParcelReport::pageCount() const
{
    return paginate().count;
}

// The writer is destroyed at the inner brace, before bytes is returned.
QByteArray ParcelReport::pdf() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title + QStringLiteral(" ") + ParcelAttributes::title(m_record));
        writer.setCreator(QStringLiteral("Zemvista"));
        // The layout is in millimetres scaled by the device DPI, so this setting changes only the
        // fineness of the output.
        writer.setResolution(600);
        paint(writer);
    }
    return bytes;
}

// Returns false when the painter cannot begin on the device. A4 with zero margins makes the full
// page the coordinate space.
bool ParcelReport::paint(QPagedPaintDevice &device) const
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    // A printer paints from the corner of its printable area; the page is placed as a whole.
    const QRect full = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRect paintable = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // Moves the origin from the printable corner back to the paper's corner, so millimetre
    // positions match the page. For a PDF, both rectangles coincide.
    painter.translate(full.topLeft() - paintable.topLeft());
    Page page(painter, device.logicalDpiX() / 25.4);
    const Pages pages = paginate();

    // Draws the rule, title and "Sayfa n / total" at the bottom of the current page. pages.count
    // is known before any drawing starts.
    const auto footer = [&](int number) {
        page.font(7.5);
        page.line(margin, footerTop - 1.5, pageWidth - margin, footerTop - 1.5);
        page.text(margin, footerTop, contentWidth, 4,
                  title + QStringLiteral(" · ") + ParcelAttributes::title(m_record),
                  Qt::AlignLeft | Qt::AlignVCenter, muted);
        page.text(margin, footerTop, contentWidth, 4,
                  QStringLiteral("Sayfa %1 / %2").arg(number).arg(pages.count),
                  Qt::AlignRight | Qt::AlignVCenter, muted);
    };

    // Title.
    double y = margin;
    page.font(18, QFont::Bold);
    page.text(margin, y, contentWidth, 9, title, Qt::AlignLeft | Qt::AlignVCenter, accent);
    y += 10;
    page.font(12, QFont::DemiBold);
    QString subtitle = QStringLiteral("Ada / Parsel: ") + ParcelAttributes::title(m_record);
    const QString place = ParcelAttributes::place(m_record);
    if (!place.isEmpty())
        subtitle += QStringLiteral(" · ") + place;
    page.text(margin, y, contentWidth, 6, subtitle, Qt::AlignLeft | Qt::AlignVCenter);
    y += 8;
    page.line(margin, y, pageWidth - margin, y, accent, 0.4);
    y += 3;

    // Registry attributes in two columns.
    page.font(9, QFont::Bold);
    page.text(margin, y, contentWidth, 5, QStringLiteral("Tapu ve kadastro bilgileri"),
              Qt::AlignLeft | Qt::AlignVCenter);
    y += 6;
    const QList<AttributeRow> attributes = ParcelAttributes::rows(m_record);
    // The attributes fill the left column first: 13 rows give 7 on the left and 6 on the right.
    const int perColumn = int(attributes.size() + 1) / 2;
    const double columnWidth = contentWidth / 2;
    for (int i = 0; i < attributes.size(); ++i) {
        const double x = margin + (i < perColumn ? 0 : columnWidth);
        const double rowY = y + rowHeight * (i < perColumn ? i : i - perColumn);
        page.font(8.5, QFont::Medium);
        page.text(x, rowY, 26, rowHeight, attributes[i].label, Qt::AlignLeft | Qt::AlignVCenter,
                  muted);
        page.font(8.5);
        page.text(x + 27, rowY, columnWidth - 29, rowHeight, attributes[i].value,
                  Qt::AlignLeft | Qt::AlignVCenter);
    }
    // At least one row of space is kept even when the record has no attributes.
    y += rowHeight * std::max(perColumn, 1) + 3;

    // Measures, the zone, the date and the source.
    const AreaSummary summary(m_record, m_survey);
    page.font(9, QFont::Bold);
    page.text(margin, y, contentWidth, 5, QStringLiteral("Ölçüler ve koordinat sistemi"),
              Qt::AlignLeft | Qt::AlignVCenter);
    y += 6;
    QList<AreaSummaryRow> facts = summary.rows();
    facts.append(
        {QStringLiteral("Koordinat sistemi"), QString::fromStdString(m_survey.zone.longName())});
    facts.append(
        {QStringLiteral("Sorgu tarihi"), m_queriedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))});
    facts.append({QStringLiteral("Veri kaynağı"), m_dataSource});
    // The summary rows are followed by zone, query time and source, split into two columns the
    // same way.
    const int factsPerColumn = int(facts.size() + 1) / 2;
    for (int i = 0; i < facts.size(); ++i) {
        const double x = margin + (i < factsPerColumn ? 0 : columnWidth);
        const double rowY = y + rowHeight * (i < factsPerColumn ? i : i - factsPerColumn);
        page.font(8.5, QFont::Medium);
        page.text(x, rowY, 30, rowHeight, facts[i].label, Qt::AlignLeft | Qt::AlignVCenter, muted);
        // A marked "Fark" row is bold in the warning colour.
        page.font(8.5, facts[i].marked ? QFont::Bold : QFont::Normal);
        page.text(x + 31, rowY, columnWidth - 33, rowHeight, facts[i].value,
                  Qt::AlignLeft | Qt::AlignVCenter, facts[i].marked ? warning : ink);
    }
    y += rowHeight * factsPerColumn;
    // The note takes the row just below the facts, which needs the gap left above the fixed frame.
    if (summary.marked()) {
        page.font(8, QFont::DemiBold);
        page.text(margin, y, contentWidth, rowHeight, summary.note(),
                  Qt::AlignLeft | Qt::AlignVCenter, warning);
    }

    // The outline at its standard scale, in a frame at a fixed place on the first page.
    const double frameTop = firstTableTop - drawingHeightMm - 4;
    // The frame ends 4 mm above the table heading, whatever the height of the text above it.
    const QRectF frame = page.rect(margin, frameTop, drawingWidthMm, drawingHeightMm);
    painter.setPen(QPen(rule, page.mm(0.3)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    const long long denominator = scaleDenominator();
    // Ground metres to paper millimetres at the scale.
    const double paperPerMetre = 1000.0 / double(denominator);
    const GridBounds &bounds = m_survey.bounds;
    // The centre of the usable area inside the insets, where the centre of the outline's bounds is
    // placed.
    const double centreX =
        margin + drawingInsetMm + (drawingWidthMm - drawingInsetMm - drawingInsetRightMm) / 2;
    const double centreY =
        frameTop + drawingInsetMm + (drawingHeightMm - drawingInsetMm - drawingInsetBottomMm) / 2;
    // Easting goes to the right. Northing is subtracted because page y grows downward, so north is
    // up.
    const auto toPage = [&](const GridPoint &p) {
        return page.at(centreX + (p.y - (bounds.minY + bounds.maxY) / 2) * paperPerMetre,
                       centreY - (p.x - (bounds.minX + bounds.maxX) / 2) * paperPerMetre);
    };
    QPainterPath outline;
    // Odd-even filling leaves holes unfilled where they lie inside the outer ring.
    outline.setFillRule(Qt::OddEvenFill);
    for (const SurveyRing &ring : m_survey.rings) {
        QPolygonF polygon;
        for (const GridPoint &p : ring.points) polygon.append(toPage(p));
        // Repeats the first point to close each ring. An empty ring adds an empty polygon.
        if (!polygon.isEmpty())
            polygon.append(polygon.first());
        outline.addPolygon(polygon);
    }
    QColor fill = accent;
    fill.setAlphaF(0.12);
    painter.setBrush(fill);
    painter.setPen(QPen(accent, page.mm(0.45), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(outline);
    painter.setBrush(Qt::NoBrush);
    page.font(6.5, QFont::DemiBold);
    QList<QPointF> corners, labels;
    for (const SurveyRing &ring : m_survey.rings) {
        GridPoint middle;
        for (const GridPoint &p : ring.points) {
            // Each ring's mean point, the centre its labels are pushed away from.
            middle.y += p.y / double(ring.points.size());
            middle.x += p.x / double(ring.points.size());
        }
        for (const GridPoint &p : ring.points) {
            const QPointF corner = toPage(p);
            const QPointF away = corner - toPage(middle);
            const double length = std::hypot(away.x(), away.y());
            corners.append(corner);
            // Each label sits 2.6 mm out from its corner, away from the ring's mean. A corner on
            // the mean gets its label to the right.
            labels.append(corner +
                          (length > 0 ? away / length * page.mm(2.6) : QPointF(page.mm(2.6), 0)));
        }
    }
    // Labels are pushed apart to at least 3.4 mm between centres, wider than the 2.6 mm offset, so
    // close corners from neighbouring rings stay readable.
    separateLabels(labels, page.mm(3.4));
    // The i-th drawn point is labelled with m_survey.corners[i].number, so the corners must list
    // the rings' points in the same order and number.
    for (qsizetype i = 0; i < corners.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(corners[i], page.mm(0.6), page.mm(0.6));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(ink);
        painter.drawText(
            QRectF(labels[i].x() - page.mm(4), labels[i].y() - page.mm(2), page.mm(8), page.mm(4)),
            Qt::AlignCenter, QString::number(m_survey.corners[std::size_t(i)].number));
    }
    // North (grid north: up the page) at the frame's top right.
    {
        // The tip sits 8 mm in from the frame's right edge and 4 mm down; the arrow is 8 mm tall
        // with a notched base.
        const QPointF tip = page.at(margin + drawingWidthMm - 8, frameTop + 4);
        QPainterPath arrow;
        arrow.moveTo(tip);
        arrow.lineTo(tip + QPointF(page.mm(2.5), page.mm(8)));
        arrow.lineTo(tip + QPointF(0, page.mm(6)));
        arrow.lineTo(tip + QPointF(-page.mm(2.5), page.mm(8)));
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(arrow);
        page.font(8, QFont::Bold);
        page.text(margin + drawingWidthMm - 11, frameTop + 12.5, 6, 4, QStringLiteral("K"),
                  Qt::AlignCenter);
    }
    // Scale bar at the bottom left, the scale at the bottom right.
    {
        // At 1:500, 40 mm of paper is 20 m of ground. The bar takes the round length
        // roundLengthAtMost gives for that, so it is never longer than 40 mm.
        const double barMetres = roundLengthAtMost(40 / paperPerMetre);
        const double barMm = barMetres * paperPerMetre;
        const double barX = margin + 5, barY = frameTop + drawingHeightMm - 6;
        painter.setBrush(Qt::NoBrush);
        page.line(barX, barY, barX + barMm, barY, ink, 0.5);
        page.line(barX, barY - 1.2, barX, barY + 1.2, ink, 0.4);
        page.line(barX + barMm, barY - 1.2, barX + barMm, barY + 1.2, ink, 0.4);
        page.font(7.5);
        // With 'g' and 6 significant digits, 20 prints as "20" and 2.5 as "2.5".
        page.text(barX + barMm + 2, barY - 2, 30, 4,
                  QString::number(barMetres, 'g', 6) + QStringLiteral(" m"),
                  Qt::AlignLeft | Qt::AlignVCenter);
        page.font(9, QFont::Bold);
        page.text(margin, frameTop + drawingHeightMm - 8.5, drawingWidthMm - 5, 5,
                  QStringLiteral("Ölçek 1:") + QString::number(denominator),
                  Qt::AlignRight | Qt::AlignVCenter);
    }

    // The corner table, continued on as many pages as it needs.
    const QStringList headers = CornerTable::headers(m_survey.zone);
    // The widths add up to 180 mm, the content width. Each cell is drawn 2 mm narrower than its
    // column, leaving a gap.
    const double columns[] = {14, 38, 38, 45, 45};
    // Repeated at the top of every page, followed by a rule under it.
    const auto tableHeader = [&](double top) {
        double x = margin;
        page.font(8, QFont::Bold);
        for (int c = 0; c < 5; ++c) {
            page.text(x, top, columns[c] - 2, rowHeight, headers[c],
                      (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            x += columns[c];
        }
        page.line(margin, top + rowHeight, pageWidth - margin, top + rowHeight, ink, 0.3);
    };
    page.font(9, QFont::Bold);
    page.text(margin, firstTableTop - 1, contentWidth, 5, QStringLiteral("Köşe Koordinatları"),
              Qt::AlignLeft | Qt::AlignBottom);
    double tableY = firstTableTop + 5;
    tableHeader(tableY);
    tableY += rowHeight;
    int pageNumber = 1;
    // The page break comes before a row is drawn, so a page never ends on a header with no rows.
    // The allowances match paginate, so the footers' total agrees with the real number of pages.
    int rowsLeft = pages.firstPageRows;
    for (const SurveyCorner &corner : m_survey.corners) {
        if (rowsLeft == 0) {
            // Each page's footer is drawn before moving to the next page.
            footer(pageNumber);
            device.newPage();
            ++pageNumber;
            rowsLeft = pages.rowsPerPage;
            tableY = nextTableTop;
            tableHeader(tableY);
            tableY += rowHeight;
        }
        const QStringList cells = CornerTable::cells(corner);
        double x = margin;
        page.font(8.5, QFont::Normal);
        for (int c = 0; c < 5; ++c) {
            page.text(x, tableY, columns[c] - 2, rowHeight, cells[c],
                      (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            x += columns[c];
        }
        tableY += rowHeight;
        --rowsLeft;
    }
    // The last page's footer; with no corners, this is page 1 of 1.
    footer(pageNumber);
    painter.end();
    return true;
}
