#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <stdexcept>

// A text that the printer's Latin-1 encoding cannot carry.
class ReceiptEncodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Our ESC/POS command generator for thermal receipt printers. It tracks the style the
// printer is in and sends only the style commands a line changes. No code page selection
// and no global font command is ever sent; text is Latin-1 and the printer wraps long lines.
class EscPosEncoder
{
public:
    struct Style {
        bool centred = false;
        bool emphasised = false;
        bool fontB = false;
        int height = 1; // 1 or 2; width is always normal

        bool operator==(const Style &) const = default;
    };

    // ESC @: printer initialisation; the tracked style returns to the default.
    void initialize();
    // ESC $ 0 0, the style commands that differ from the previous line, FS ., text, LF.
    // The text reaches the printer as text only: its control characters are taken out
    // first (printableText). Throws ReceiptEncodingError for a character outside Latin-1
    // after the replacements.
    void textLine(const QString &text, const Style &style);
    // A QR code (module size 4, error correction L) of `text`, centred; no LF follows.
    // Throws ReceiptEncodingError for a text outside Latin-1 or longer than a QR code of
    // level L holds (kMaxQrBytes), which the store command would otherwise carry cut.
    void qrCode(const QString &text);
    // ESC d n: print and feed n lines.
    void printAndFeed(int lines);
    // n line feeds.
    void lineFeeds(int count);
    // GS V 48: full cut.
    void fullCut();

    const QByteArray &bytes() const { return m_bytes; }

    // The replacements made before a text line is encoded: right single quotation mark and
    // acute accent to an apostrophe, right-pointing double angle quotation mark to a double
    // quote, no-break space to a blank, bullet to a full stop.
    static QString replacePrinterUnfriendly(const QString &text);
    // Latin-1 bytes; throws ReceiptEncodingError for any character above U+00FF.
    static QByteArray encodeLatin1(const QString &text);
    // The text without the characters a printer reads as commands: tab, line feed and
    // carriage return become a blank, every other C0 control character, DEL and the C1
    // controls are dropped. A name holding ESC p would otherwise open the cash drawer and
    // one holding GS V cut the paper.
    static QString printableText(const QString &text);

    // The most bytes a QR code of error correction level L holds (version 40, byte mode).
    static constexpr qsizetype kMaxQrBytes = 2953;

private:
    void applyStyle(const Style &style);
    void cancelKanji();

    QByteArray m_bytes;
    Style m_style;
};
