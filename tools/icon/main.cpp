// zemvista-icon: the program's icon in the desktop's hicolor icon theme, drawn from the logo
// mark (LogoMark.qml) in the light theme's colours.
//   zemvista-icon --name ID OUTDIR [SIZE…]
// writes OUTDIR/scalable/apps/ID.svg and OUTDIR/SIZExSIZE/apps/ID.png for every SIZE: the logo
// mark's geometry at each size (the rounded square, its gradient, the glyph's outline from the
// bundled icon font placed as Icon.qml places it), with the colours the theme gives the mark.
// Drawn with QPainter, as Qt Quick's software renderer, the only one without a display, leaves
// out the mark's layered shape.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextStream>

#include <cstdio>
#include <memory>

// Links the Zemvista.Theme QML module into the program, so that the inline QML in main can import
// it.
Q_IMPORT_QML_PLUGIN(Zemvista_ThemePlugin)

namespace {

// Returns the exit status, so main can end with a single `return fail(...)`.
int fail(const QString &reason)
{
    std::fputs(("zemvista-icon: " + reason.toStdString() + "\n").c_str(), stderr);
    return 1;
}

// Creates the parent folders first. QSaveFile only replaces the target on commit, so a failed
// open, a short write or a failed commit leaves no half-written file, and the function reports
// false.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Writes three decimals, then strips trailing zeros and a bare dot: 71.68 gives "71.680", then
// "71.68"; 256 gives "256.000", then "256"; 48.5 gives "48.5".
QString number(qreal value)
{
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// The outline of LogoMark's glyph: Icon.qml's Text, `size` pixels square, centred both ways.
QPainterPath glyphOutline(const QString &family, const QString &name, qreal size)
{
    QFont font(family);
    // QFont pixel sizes are whole numbers, so the requested size is rounded.
    font.setPixelSize(qRound(size));
    QTextLayout layout(name, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // An effectively unlimited line width keeps the whole name on one line, with no wrapping.
    line.setLineWidth(1e6);
    layout.endLayout();
    // Centres the line's natural width and height inside a `size` square.
    const QPointF origin((size - line.naturalTextWidth()) / 2, (size - line.height()) / 2);
    QPainterPath outline;
    // The layout shapes the name with the font; with the icon font, a name like "layers" maps to
    // its icon glyph. Each glyph's outline is placed at its position in the layout, shifted by the
    // centring origin.
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            outline.addPath(
                run.rawFont().pathForGlyph(glyphs[i]).translated(origin + positions[i]));
    }
    return outline;
}

// Converts the path to SVG path data. A CurveToElement holds the first control point and is
// followed by two CurveToDataElements: the second control point and the end point. All three are
// written as one "C" command, and the index skips past the two data elements.
QString svgPath(const QPainterPath &path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
                break;
            case QPainterPath::LineToElement:
                d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
                break;
            case QPainterPath::CurveToElement: {
                const auto c2 = path.elementAt(i + 1);
                const auto end = path.elementAt(i + 2);
                d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                         .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                              number(end.y));
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    return d;
}

// LogoMark.qml at `side` pixels: corner radius 0.28 of the side, the glyph round(0.62) of it,
// centred.
struct Mark
{
    qreal side;
    // A rounded square at the origin, `side` wide, with corner radius 0.28 of the side.
    QPainterPath square;
    // The glyph outline, already moved into the centre of the square.
    QPainterPath glyph;
};

// For side 256 the radius is 71.68. The glyph size is round(158.72) = 159, and it is offset by
// (256 − 159) / 2 = 48.5 on both axes.
Mark markAt(qreal side, const QString &iconFamily)
{
    Mark mark{side, {}, {}};
    const qreal radius = side * 0.28;
    mark.square.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    const qreal glyphSize = qRound(side * 0.62);
    mark.glyph = glyphOutline(iconFamily, QStringLiteral("layers"), glyphSize)
                     .translated((side - glyphSize) / 2, (side - glyphSize) / 2);
    return mark;
}

// The gradient runs in user space from the top-left to the bottom-right corner, matching the
// QLinearGradient in pngIcon. The rect's rx uses the same 0.28 factor as markAt. QColor::name()
// gives #rrggbb, so any alpha in the theme colours is dropped here.
QByteArray svgIcon(const Mark &mark, const QColor &from, const QColor &to)
{
    const QString side = number(mark.side);
    QString svg;
    QTextStream out(&svg);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
        << "\" viewBox=\"0 0 " << side << ' ' << side << "\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"mark\" x1=\"0\" y1=\"0\" x2=\"" << side << "\" y2=\"" << side
        << "\" gradientUnits=\"userSpaceOnUse\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << from.name() << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << to.name() << "\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n"
        << "  <rect width=\"" << side << "\" height=\"" << side << "\" rx=\""
        << number(mark.side * 0.28) << "\" fill=\"url(#mark)\"/>\n"
        << "  <path fill=\"#ffffff\" d=\"" << svgPath(mark.glyph) << "\"/>\n"
        << "</svg>\n";
    out.flush();
    return svg.toUtf8();
}

QImage pngIcon(const Mark &mark, const QColor &from, const QColor &to)
{
    // PNG callers pass whole sizes, so rounding does not change the side there.
    const int side = qRound(mark.side);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillPath(mark.square, gradient);
    painter.fillPath(mark.glyph, Qt::white);
    painter.end();
    // Paints in the premultiplied format, then converts to straight ARGB32 for saving.
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char *argv[])
{
    // Set before QGuiApplication is constructed, which reads it, so the tool runs without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // "--name ID" must come first; what follows it is OUTDIR, then the sizes.
    QStringList arguments = app.arguments().mid(1);
    QString name;
    if (arguments.size() >= 2 && arguments.first() == u"--name") {
        name = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (name.isEmpty() || arguments.isEmpty())
        return fail(QStringLiteral("usage: zemvista-icon --name ID OUTDIR [SIZE…]"));
    const QDir out(arguments.takeFirst());

    // The font is registered before the theme is read and any glyph is laid out, so its family
    // name resolves.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf")) < 0)
        return fail(QStringLiteral("the bundled icon font is missing"));

    QQmlEngine engine;
    // Lets the engine find the theme module's QML files among the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The light theme's colours, read where the logo mark reads them.
    QQmlComponent themeReader(&engine);
    // create() runs Component.onCompleted, so the mode is already set to "light" when the colour
    // properties are read below.
    themeReader.setData(
        QByteArrayLiteral("import QtQuick\nimport Zemvista.Theme\n"
                          "QtObject {\n"
                          "    Component.onCompleted: Theme.mode = \"light\"\n"
                          "    readonly property color primary: Theme.primary\n"
                          "    readonly property color secondary: Theme.secondary\n"
                          "    readonly property string iconFont: Theme.iconFontFamily\n"
                          "}\n"),
        QUrl());
    // The created object is owned here and deleted on exit. create() gives null on failure, and
    // errorString() then explains why.
    std::unique_ptr<QObject> theme(themeReader.create());
    if (!theme)
        return fail(
            QStringLiteral("the theme could not be loaded: %1").arg(themeReader.errorString()));

    const QColor from = theme->property("primary").value<QColor>();
    const QColor to = theme->property("secondary").value<QColor>();
    const QString iconFamily = theme->property("iconFont").toString();

    const QString svgFile = out.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name));
    // The SVG is always drawn at 256 pixels, even when no sizes are given.
    if (!write(svgFile, svgIcon(markAt(256, iconFamily), from, to)))
        return fail(QStringLiteral("cannot write %1").arg(svgFile));
    for (const QString &text : arguments) {
        bool ok = false;
        const int size = text.toInt(&ok);
        // Sizes are checked one at a time, so a bad size stops the run after the earlier files
        // have been written.
        if (!ok || size < 16 || size > 1024)
            return fail(QStringLiteral("invalid size %1 (16 to 1024)").arg(text));
        const QString file = out.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name));
        // QImage::save does not create folders, so the size folder is made here.
        QDir().mkpath(QFileInfo(file).path());
        if (!pngIcon(markAt(size, iconFamily), from, to).save(file))
            return fail(QStringLiteral("cannot write %1").arg(file));
    }
    return 0;
}
