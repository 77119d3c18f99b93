/*
 * Builds the printer's byte stream in memory, each call appending its commands to the same buffer.
 * The tracked style mirrors what the printer was last told, so initialize has to come first and
 * every style change has to be recorded. Text is filtered, replaced and encoded before its line
 * adds any byte, so a rejected text leaves the stream as it was.
 */
#include "services/printing/escpos_encoder.h"

namespace {

constexpr char escposEsc = 0x1B;
constexpr char escposFs = 0x1C;
constexpr char escposGs = 0x1D;
constexpr char escposLf = 0x0A;

} // namespace

void EscPosEncoder::initialize()
{
    m_bytes.append(escposEsc).append('@');
    m_style = Style();
}

void EscPosEncoder::applyStyle(const Style &style)
{
    // From the default, a centred line of height 2 sends ESC a '1' and GS ! 1; a second such line
    // sends neither.
    if (style.centred != m_style.centred)
        m_bytes.append(escposEsc).append('a').append(style.centred ? '1' : '0');
    if (style.emphasised != m_style.emphasised)
        m_bytes.append(escposEsc).append('E').append(style.emphasised ? char(1) : char(0));
    if (style.fontB != m_style.fontB)
        m_bytes.append(escposEsc).append('M').append(style.fontB ? char(1) : char(0));
    // The low bits hold height minus one, so 2 is sent as 1; the zero width bits keep normal
    // width.
    if (style.height != m_style.height)
        m_bytes.append(escposGs).append('!').append(char(qBound(1, style.height, 8) - 1));
    m_style = style;
}

void EscPosEncoder::cancelKanji()
{
    m_bytes.append(escposFs).append('.');
}

void EscPosEncoder::textLine(const QString &text, const Style &style)
{
    const QByteArray encoded = encodeLatin1(replacePrinterUnfriendly(printableText(text)));
    m_bytes.append(escposEsc).append('$').append(char(0)).append(char(0));
    applyStyle(style);
    cancelKanji();
    m_bytes.append(encoded).append(escposLf);
}

void EscPosEncoder::qrCode(const QString &text)
{
    // The text is not filtered as in textLine: the store command states its length, so control
    // bytes count as data.
    const QByteArray data = encodeLatin1(text);
    if (data.size() > kMaxQrBytes)
        throw ReceiptEncodingError(QStringLiteral("The receipt's QR code would hold %1 bytes; a printed QR code holds at most %2.")
                                       .arg(data.size())
                                       .arg(kMaxQrBytes)
                                       .toStdString());
    // Recording the change makes the next left-aligned line send ESC a '0'.
    if (!m_style.centred) {
        m_bytes.append(escposEsc).append('a').append('1');
        m_style.centred = true;
    }
    cancelKanji();
    // The 3, 0 is the length, low byte first: 49, the function and its one value.
    const char model[] = {escposGs, '(', 'k', 3, 0, 49};
    // Module size 4.
    m_bytes.append(model, sizeof model).append('C').append(char(4));
    // Error correction level L.
    m_bytes.append(model, sizeof model).append('E').append('0');
    // Store the data: the byte count covers the three bytes cn, fn and m.
    const int count = int(data.size()) + 3;
    // Low byte first: 24 data bytes give 27, sent as 1B 00; the limit of 2953 gives 2956, sent as
    // 8C 0B.
    m_bytes.append(escposGs).append('(').append('k').append(char(count & 0xFF)).append(char((count >> 8) & 0xFF));
    m_bytes.append(char(49)).append('P').append('0').append(data);
    // Print the symbol.
    m_bytes.append(model, sizeof model).append('Q').append('0');
}

void EscPosEncoder::printAndFeed(int lines)
{
    // The count travels in one byte, so it is held to 0–255.
    m_bytes.append(escposEsc).append('d').append(char(qBound(0, lines, 255)));
}

void EscPosEncoder::lineFeeds(int count)
{
    for (int i = 0; i < count; ++i)
        m_bytes.append(escposLf);
}

void EscPosEncoder::fullCut()
{
    m_bytes.append(escposGs).append('V').append('0');
}

QString EscPosEncoder::replacePrinterUnfriendly(const QString &text)
{
    QString out = text;
    out.replace(QChar(0x2019), QLatin1Char('\''));
    out.replace(QChar(0x00B4), QLatin1Char('\''));
    out.replace(QChar(0x00BB), QLatin1Char('"'));
    out.replace(QChar(0x00A0), QLatin1Char(' '));
    out.replace(QChar(0x2022), QLatin1Char('.'));
    return out;
}

QString EscPosEncoder::printableText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r')
            out.append(QLatin1Char(' '));
        else if (u >= 0x20 && (u < 0x7F || u > 0x9F))
            out.append(c);
    }
    return out;
}

QByteArray EscPosEncoder::encodeLatin1(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is joined so that the message names the real character, such as
        // U+1F600, not half of it.
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : text.at(i).unicode();
        if (code > 0xFF) {
            const QString hex = QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            // Both values go into one arg call, so a "%1" inside the text is not replaced in turn.
            throw ReceiptEncodingError(QStringLiteral("The receipt printer cannot print the character U+%1 in \"%2\".")
                                           .arg(hex, text)
                                           .toStdString());
        }
    }
    // After the check each character fits one byte, so the conversion loses nothing.
    return text.toLatin1();
}
