

/*
 * Cleans outside text into names by replacing what is not on a fixed list with "_". The two ASCII
 * functions test single UTF-16 units, while fileName joins surrogate pairs and tests whole code
 * points, so it can keep letters of any script. fileName also replaces names that are empty or all
 * dots, and shortens long ones last, once replacements have settled the length.
 */
#include "utils/safe_names.h"

namespace SafeNames {

namespace {

bool isAsciiTokenUnit(char16_t u)
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_'
        || u == u'-';
}

bool isFileNameCodePoint(char32_t c)
{
    if (c < 0x80) {
        if (isAsciiTokenUnit(char16_t(c)))
            return true;
        switch (c) {
        case U' ':
        case U'(':
        case U')':
        case U',':
        case U'+':
        case U'&':
        case U'\'':
        case U'!':
        case U'#':
            return true;
        default:
            return false;
        }
    }
    if (c >= 0x2010 && c <= 0x2015)
        return true;
    // Only decimal digits count as numbers here, so a character such as "½" is refused, as are
    // symbols, format characters and blanks other than U+0020.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

bool onlyDots(const QString &name)
{
    for (const QChar c : name) {
        if (c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

QString asciiToken(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (!isAsciiTokenUnit(c.unicode()))
            c = QLatin1Char('_');
    }
    return out;
}

QString asciiTokenCollapsed(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        // An underscore already in the text is a kept unit and ends the run: "a / b" gives "a_b",
        // but "a/_/b" gives "a___b".
        if (isAsciiTokenUnit(c.unicode())) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            out.append(QLatin1Char('_'));
            inRun = true;
        }
    }
    return out;
}

QString fileName(const QString &text, qsizetype maxLength)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype units = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            units = 2;
        }
        // An unpaired surrogate is no character at all.
        if (!unit.isSurrogate() || units == 2) {
            if (isFileNameCodePoint(c)) {
                out.append(text.mid(i, units));
                i += units - 1;
                continue;
            }
        }
        out.append(QLatin1Char('_'));
        // Skips the low half of a refused pair, so an emoji leaves one "_" rather than two.
        i += units - 1;
    }
    // "." and ".." mean directories to a file system, so they cannot stand as file names.
    if (out.isEmpty() || onlyDots(out))
        return QStringLiteral("_");
    if (maxLength > 0 && out.size() > maxLength) {
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        // An extension counts up to 16 units with its dot, and a leading dot starts none. With a
        // limit of 150, a 200-unit name ending in ".pdf" keeps 146 units of its stem plus those 4.
        const qsizetype extension = dot > 0 && out.size() - dot <= 16 ? out.size() - dot : 0;
        qsizetype keep = qMax<qsizetype>(1, maxLength - extension);
        // Never between the two halves of a surrogate pair.
        if (out.at(keep - 1).isHighSurrogate())
            --keep;
        out = (keep > 0 ? out.left(keep) : QStringLiteral("_")) + out.right(extension);
    }
    return out;
}

} // namespace SafeNames
