#include "platform/logging.h"

#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cstdio>

namespace {

const QString kMask = QStringLiteral("[redacted]");

struct LogState {
    QMutex mutex;
    std::function<void(const QString &)> sink;
    QSet<QString> secrets;
    bool installed = false;
};

LogState &state()
{
    // Never destroyed: Qt may still log (a lock file released by a static's destructor)
    // after the statics of this file would have gone, and the handler reads them.
    static LogState &s = *new LogState;
    return s;
}

// Field names whose values are credentials wherever they appear: JSON bodies, query strings,
// "key: value" and "key=value" text.
const QString kSecretFields = QStringLiteral(
    "access_token|refresh_token|provider_token|provider_refresh_token|token_hash|token|"
    "apikey|api_key|anon_key|code_verifier|auth_code|password|"
    "pin|new_pin|old_pin|p_pin|pin_hash|p_pin_hash|salt|pin_salt|otp|p_otp|otp_code|"
    "pickup_code|p_pickup_code|verification_code|p_code|sms_code");

bool isAllDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

// The pattern rules need well-formed text: one unpaired surrogate makes every regular
// expression refuse the whole line (and the line would pass unredacted). Each unpaired
// half becomes U+FFFD first, so the rules always run.
QString withoutLoneSurrogates(const QString &line)
{
    QString out = line;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Whether the pattern rules can match anything in `line`: each check below is a condition
// without which its rule finds nothing, so a line that passes none is left as it is and the
// rules (compiled to machine code on first use, a cost of milliseconds) are not even built.
// Case-insensitive matching also folds a few non-ASCII letters (the Kelvin sign, the long s)
// onto ASCII ones; a line with any non-ASCII character therefore always goes to the rules.
struct Candidates {
    bool fields = false;     // a word that is one of the credential field names, any case
    bool bearer = false;     // "bearer", any case
    bool shapedKeys = false; // "eyJ" (a JWT) or "sb_" (a publishable or secret key)
};

bool isAsciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

Candidates candidatesIn(QStringView line)
{
    // Never destroyed, like the rules below: lines may still arrive while the process exits.
    static const QSet<QString> &fieldNames = *new QSet<QString>([] {
        QSet<QString> names;
        for (const QString &name : kSecretFields.split(QLatin1Char('|')))
            names.insert(name);
        return names;
    }());
    Candidates found;
    for (QChar c : line) {
        if (c.unicode() > 0x7F)
            return {true, true, true};
    }
    const qsizetype n = line.size();
    QString word;
    for (qsizetype i = 0; i < n;) {
        if (!isAsciiWordChar(line[i].unicode())) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isAsciiWordChar(line[i].unicode()))
            ++i;
        word = line.mid(start, i - start).toString().toLower();
        if (fieldNames.contains(word))
            found.fields = true;
    }
    found.bearer = line.contains(u"bearer", Qt::CaseInsensitive);
    found.shapedKeys = line.contains(u"eyJ") || line.contains(u"sb_");
    return found;
}

// Whether `line` holds nine ASCII digits in a row, the shortest number the phone rule takes.
bool mayHoldPhone(QStringView line)
{
    int run = 0;
    for (QChar c : line) {
        run = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? run + 1 : 0;
        if (run >= 9)
            return true;
    }
    return false;
}

// Country codes of the numbers the app signs in with; a bare number starting with one of
// them and 12 digits long is a phone.
constexpr const char *kPhoneCountryCodes[] = {"254", "256", "255", "250", "257", "211", "243", "252"};

bool isPhoneDigits(const QString &digits, bool marked)
{
    const qsizetype n = digits.size();
    if (marked)
        return n >= 9 && n <= 15;
    if (n == 12) {
        for (const char *code : kPhoneCountryCodes) {
            if (digits.startsWith(QLatin1String(code)))
                return true;
        }
        return false;
    }
    // The national form: "07…" or "01…".
    return n == 10 && digits.at(0) == QLatin1Char('0') && (digits.at(1) == QLatin1Char('7') || digits.at(1) == QLatin1Char('1'));
}

// Keeps what tells numbers apart in a line (the code, the first digit, the last three)
// and hides the rest: "+254712345678" reads "+2547•••••678".
QString maskedPhoneDigits(const QString &digits, bool marked)
{
    const qsizetype head = marked || digits.size() == 12 ? 4 : 2;
    const qsizetype tail = 3;
    return digits.left(head) + QString(digits.size() - head - tail, QChar(0x2022)) + digits.right(tail);
}

// Phone numbers anywhere in the line: "+" and digits (also "%2B" as in an address), the
// international form without "+", and the national form. Digits that are part of a longer
// number or a word (an id, a time in milliseconds) are not a phone.
QString maskPhones(const QString &line)
{
    if (!mayHoldPhone(line))
        return line;
    static const QRegularExpression &phone = *new QRegularExpression(QStringLiteral("(?<![0-9A-Za-z])(\\+|%2[Bb])?([0-9]{9,15})(?![0-9])"));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = phone.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const bool marked = m.capturedLength(1) > 0;
        const QString digits = m.captured(2);
        if (!isPhoneDigits(digits, marked))
            continue;
        out += QStringView(line).mid(last, m.capturedStart(2) - last);
        out += maskedPhoneDigits(digits, marked);
        last = m.capturedEnd(2);
    }
    if (last == 0)
        return line;
    out += QStringView(line).mid(last);
    return out;
}

void writeLine(const QString &line)
{
    LogState &s = state();
    std::function<void(const QString &)> sink;
    {
        QMutexLocker lock(&s.mutex);
        sink = s.sink;
    }
    if (sink) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void messageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    writeLine(Logging::redact(message));
}

} // namespace

namespace Logging {

void installMessageHandler()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.installed)
        return;
    s.installed = true;
    qInstallMessageHandler(messageHandler);
}

void setSink(std::function<void(const QString &)> sink)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.sink = std::move(sink);
}

void registerSecret(const QString &value)
{
    // Well-formed like the lines it is looked for in (a pattern of broken text would match
    // nothing and only warn, from inside the message handler).
    const QString v = withoutLoneSurrogates(value.trimmed());
    if (v.isEmpty())
        return;
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.secrets.insert(v);
}

void forgetSecrets()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.secrets.clear();
}

QString redact(const QString &line)
{
    static const QRegularExpression &jsonField = *new QRegularExpression(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\s]+)").arg(kSecretFields),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression &queryField = *new QRegularExpression(
        QStringLiteral("(\\b(?:%1)=)[^&\\s\"',;]+").arg(kSecretFields), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression &textField = *new QRegularExpression(
        QStringLiteral("(\\b(?:%1)\\s*:\\s*)(?!\\[redacted\\])[^\\s,;]+").arg(kSecretFields),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression &bearer = *new QRegularExpression(QStringLiteral("(\\bBearer\\s+)[A-Za-z0-9._~+/=-]+"),
                                                                      QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression &jwt = *new QRegularExpression(QStringLiteral("\\beyJ[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    static const QRegularExpression &publishable = *new QRegularExpression(QStringLiteral("\\bsb_(?:publishable|secret)_[A-Za-z0-9_-]+"));

    QString out = withoutLoneSurrogates(line);
    QSet<QString> secrets;
    {
        LogState &s = state();
        QMutexLocker lock(&s.mutex);
        secrets = s.secrets;
    }
    for (const QString &secret : std::as_const(secrets)) {
        if (!out.contains(secret))
            continue;
        if (secret.size() >= 4 && isAllDigits(secret)) {
            // A code or PIN stands alone: the same digits inside a longer number (a phone,
            // an amount, an id) are that number, not the secret.
            const QRegularExpression standalone(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(secret));
            out.replace(standalone, kMask);
        } else if (secret.size() >= 4) {
            out.replace(secret, kMask);
        } else {
            const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(secret)));
            out.replace(word, kMask);
        }
    }
    const Candidates candidates = candidatesIn(out);
    if (candidates.fields) {
        out.replace(jsonField, QStringLiteral("\\1\"") + kMask + QStringLiteral("\""));
        out.replace(queryField, QStringLiteral("\\1") + kMask);
        out.replace(textField, QStringLiteral("\\1") + kMask);
    }
    if (candidates.bearer)
        out.replace(bearer, QStringLiteral("\\1") + kMask);
    if (candidates.shapedKeys) {
        out.replace(jwt, kMask);
        out.replace(publishable, kMask);
    }
    // Last: a registered code is looked for in the whole phone before the phone is masked.
    return maskPhones(out);
}

} // namespace Logging
