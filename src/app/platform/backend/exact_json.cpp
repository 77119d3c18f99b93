/*
 * Turns JSON text into nested QVariants while keeping the integer or real form of each number.
 * read() first has QJsonDocument accept the text, then an ExactJsonReader walks the same bytes
 * again to build the result. The reader's methods share one cursor and leave it just past what
 * they consumed, which lets value(), object() and array() call one another. The acceptance has to
 * come first, because the walk does almost no checking of its own.
 */
#include "platform/backend/exact_json.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

namespace {

// Walks a text that QJsonDocument has already accepted, so every token is well formed.
class ExactJsonReader
{
public:
    // Keeps pointers into `text` without copying it, so the array must outlive the reader.
    explicit ExactJsonReader(const QByteArray &text)
        : m_at(text.constData())
        , m_end(text.constData() + text.size())
    {
    }

    // The first character after the blanks settles the type; literals are skipped by length
    // because their spelling was already checked.
    QVariant value()
    {
        skipBlanks();
        switch (*m_at) {
        case '{':
            return object();
        case '[':
            return array();
        case '"':
            return string();
        case 't':
            m_at += 4;
            return true;
        case 'f':
            m_at += 5;
            return false;
        case 'n':
            m_at += 4;
            return QVariant::fromValue(nullptr);
        default:
            return number();
        }
    }

private:
    void skipBlanks()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    // A repeated key keeps its last value, since insert() replaces the earlier one.
    QVariant object()
    {
        QVariantMap map;
        ++m_at;
        skipBlanks();
        if (*m_at == '}') {
            ++m_at;
            return map;
        }
        for (;;) {
            skipBlanks();
            const QString key = string();
            skipBlanks();
            ++m_at; // ':'
            map.insert(key, value());
            skipBlanks();
            // After a member comes either ',' or '}'; both are consumed here, and a comma starts
            // the next round.
            if (*m_at++ == '}')
                return map;
        }
    }

    QVariant array()
    {
        QVariantList list;
        ++m_at;
        skipBlanks();
        if (*m_at == ']') {
            ++m_at;
            return list;
        }
        for (;;) {
            list.append(value());
            skipBlanks();
            if (*m_at++ == ']')
                return list;
        }
    }

    // Expects a hex digit in either case: 'c' and 'C' both give 12.
    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c - 'A' + 10;
    }

    QString string()
    {
        QString out;
        ++m_at; // the opening quote
        for (;;) {
            const char *run = m_at;
            // Stopping on single bytes works for UTF-8, because the bytes of a multi-byte
            // character are all above 0x7F and cannot match a quote or a backslash.
            while (*m_at != '"' && *m_at != '\\')
                ++m_at;
            out += QString::fromUtf8(run, m_at - run);
            if (*m_at++ == '"')
                return out;
            const char escaped = *m_at++;
            switch (escaped) {
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u': {
                // A surrogate pair arrives as two escapes, which QString joins as UTF-16.
                char16_t unit = 0;
                // Four digits build one UTF-16 unit: for 00e9 the steps are 0, 0, 14 and 14 * 16 +
                // 9 = 233.
                for (int i = 0; i < 4; ++i)
                    unit = char16_t(unit * 16 + hexDigit(*m_at++));
                out += QChar(unit);
                break;
            }
            default: // '"', '\\' and '/'
                out += QLatin1Char(escaped);
                break;
            }
        }
    }

    QVariant number()
    {
        const char *start = m_at;
        bool integral = true;
        while (m_at < m_end) {
            const char c = *m_at;
            if (c == '.' || c == 'e' || c == 'E')
                integral = false;
            else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9')))
                break;
            ++m_at;
        }
        // Wraps the bytes without copying; both conversions below finish while the text is still
        // there.
        const QByteArray literal = QByteArray::fromRawData(start, m_at - start);
        if (integral) {
            // An integer beyond 64 bits, such as 9223372036854775808, does not fit and falls
            // through to a double.
            bool fits = false;
            const qlonglong whole = literal.toLongLong(&fits);
            if (fits)
                return whole;
        }
        return literal.toDouble();
    }

    const char *m_at;
    const char *m_end;
};

} // namespace

namespace ExactJson {

std::optional<QVariant> read(const QByteArray &text)
{
    // The same acceptance as the rest of the backend layer: any JSON value, wrapped so that
    // a bare scalar parses too.
    const QByteArray wrapped = QByteArray("[") + text + QByteArray("]");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // The size check refuses what the brackets would let through: an empty text becomes [] with no
    // element, and "1,2" becomes [1,2] with two.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    ExactJsonReader reader(wrapped);
    const QVariantList list = reader.value().toList();
    return list.first();
}

} // namespace ExactJson
