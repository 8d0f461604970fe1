// zemvista-cli repair: the DXF repair of downloaded files, for files already on disk and for
// pipes. Each input is repaired on its own; a failure with one does not stop the others.
#include "clisupport.h"
#include "commands.h"

#include <dxfkind.h>
#include <dxfrepairer.h>
#include <tempfilewriter.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

const QString stdStream = QStringLiteral("-");

int fail(const QString &text)
{
    return failWith(QStringLiteral("zemvista-cli repair: ") + text);
}

// parsel.dxf becomes parsel.repaired.dxf; a name without the extension gets it appended.
QString repairedName(const QString &input)
{
    QString name = input == stdStream ? QStringLiteral("stdin") : QFileInfo(input).fileName();
    if (name.endsWith(QStringLiteral(".dxf"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".repaired.dxf");
}

// The whole input: a regular file is mapped rather than copied into memory.
class Input final
{
public:
    explicit Input(const QString &path) : m_file(path)
    {
        if (path == stdStream) {
            if (!m_file.open(stdin, QIODevice::ReadOnly))
                throw std::runtime_error(m_file.errorString().toStdString());
            m_bytes = m_file.readAll();
            m_view = std::string_view(m_bytes.constData(), std::size_t(m_bytes.size()));
            return;
        }
        if (QFileInfo(path).isDir())
            throw std::runtime_error("is a folder");
        if (!m_file.open(QIODevice::ReadOnly))
            throw std::runtime_error(m_file.errorString().toStdString());
        const qint64 size = m_file.size();
        if (uchar *mapped = size > 0 ? m_file.map(0, size) : nullptr) {
            m_view = std::string_view(reinterpret_cast<const char *>(mapped), std::size_t(size));
            return;
        }
        m_bytes = m_file.readAll();
        if (m_file.error() != QFileDevice::NoError)
            throw std::runtime_error(m_file.errorString().toStdString());
        m_view = std::string_view(m_bytes.constData(), std::size_t(m_bytes.size()));
    }

    [[nodiscard]] std::string_view bytes() const { return m_view; }

private:
    QFile m_file;
    QByteArray m_bytes;
    std::string_view m_view;
};

// Repairs one input into `output` ("-" for standard output), streaming the repaired bytes;
// a file is written through a temporary file that replaces the target only when complete.
DxfRepairResult repairFile(const QString &input, const QString &output)
{
    const Input source(input);
    if (dxfKindOf(source.bytes()) == DxfKind::Binary)
        throw std::runtime_error(
            "a binary DXF file; the repair reads DXF text only, so it is left as it is and "
            "nothing is written");
    if (output != stdStream) {
        TempFileWriter file(output);
        const DxfRepairResult result = DxfRepairer::repair(
            source.bytes(), [&file](std::string_view piece) { file.write(piece); });
        file.commit();
        return result;
    }

    QFile standardOutput;
    const auto failed = [&] {
        return std::runtime_error(
            (output + QStringLiteral(": ") + standardOutput.errorString()).toStdString());
    };
    if (!standardOutput.open(stdout, QIODevice::WriteOnly))
        throw failed();
    const DxfRepairResult result = DxfRepairer::repair(source.bytes(), [&](std::string_view piece) {
        if (standardOutput.write(piece.data(), qint64(piece.size())) != qint64(piece.size()))
            throw failed();
    });
    if (!standardOutput.flush())
        throw failed();
    return result;
}

QByteArray reportLine(const QString &input, const QString &output, const DxfRepairResult &result)
{
    QJsonObject report = repairStatistics(result);
    report.insert(QStringLiteral("input"), input);
    report.insert(QStringLiteral("output"), output);
    return QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

int repairCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Repairs DXF files as the land registry serves them: NaN elevations become 0.0,\n"
        "coordinates in degrees are projected into local metres around the drawing's centre,\n"
        "and the header extents and viewports are fitted to the drawing.\n"
        "\n"
        "Without -o each result is written beside its input as NAME.repaired.dxf. \"-\" as IN\n"
        "reads standard input, whose result goes to standard output unless -o names a file.\n"
        "For each input one JSON line with the repair's figures goes to standard output, or\n"
        "to standard error while repaired bytes are written there. An input that cannot be\n"
        "read or written is reported on standard error, the others are still repaired, and\n"
        "the exit status is 1. A binary DXF file is not repaired and nothing is written for\n"
        "it; an output that exists but is not a regular file (a device, a FIFO) is refused."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption outputOption(
        QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("With one input: the output file, \"-\" for standard output, or an "
                       "existing folder. With several inputs: an existing folder that receives "
                       "NAME.repaired.dxf for each."),
        QStringLiteral("OUT"));
    parser.addOption(help);
    parser.addOption(outputOption);
    parser.addPositionalArgument(QStringLiteral("IN"), QStringLiteral("DXF files to repair."),
                                 QStringLiteral("IN…"));

    // The command word stands where the parser expects the program name.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        const QString text = parser.helpText();
        std::fputs((QStringLiteral("Usage: zemvista-cli repair IN… [-o OUT]") +
                    text.mid(text.indexOf(u'\n')))
                       .toUtf8()
                       .constData(),
                   stdout);
        return 0;
    }
    const QStringList inputs = parser.positionalArguments();
    if (inputs.isEmpty())
        return fail(QStringLiteral("no input file; see zemvista-cli repair --help"));

    const bool hasOutput = parser.isSet(outputOption);
    const QString output = parser.value(outputOption);
    const bool outputIsFolder = hasOutput && output != stdStream && QFileInfo(output).isDir();
    if (hasOutput && inputs.size() > 1 && !outputIsFolder)
        return fail(
            QStringLiteral("with several inputs, -o must name an existing folder: %1").arg(output));
    if (inputs.count(stdStream) > 1)
        return fail(QStringLiteral("standard input can be read only once"));

    int status = 0;
    for (const QString &input : inputs) {
        QString target;
        if (outputIsFolder)
            target = QDir(output).filePath(repairedName(input));
        else if (hasOutput)
            target = output;
        else if (input == stdStream)
            target = stdStream;
        else
            target = QFileInfo(input).dir().filePath(repairedName(input));

        try {
            const DxfRepairResult result = repairFile(input, target);
            const QByteArray line = reportLine(input, target, result);
            std::fputs(line.constData(), target == stdStream ? stderr : stdout);
            std::fflush(stdout);
        } catch (const std::exception &e) {
            status = fail(input + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    return status;
}
