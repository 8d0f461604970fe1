#include "username.h"

namespace {

constexpr char16_t combiningDotAbove = 0x0307;

bool isTurkishI(QChar c)
{
    return c == u'I' || c == u'i' || c == QChar(0x0130) || c == QChar(0x0131);
}

}  // namespace

QString UserName::normalised(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).trimmed();
}

QString UserName::folded(const QString &name)
{
    // NFKC first: it also joins "I" + U+0307 into "İ".
    const QString compatible = name.normalized(QString::NormalizationForm_KC).trimmed();
    QString plain;
    plain.reserve(compatible.size());
    for (qsizetype i = 0; i < compatible.size(); ++i) {
        const QChar c = compatible.at(i);
        if (c == QChar(combiningDotAbove) && !plain.isEmpty() && plain.back() == u'i')
            continue;  // "i" + U+0307 looks like "i"
        plain.append(isTurkishI(c) ? QChar(u'i') : c);
    }
    return plain.toCaseFolded().normalized(QString::NormalizationForm_KC);
}
