/*
 * Turns a text style into a QFont built on the packaged family. The first call to any of the
 * functions looks for the two resource files and registers them; the result sits in one
 * function-local static that later calls share, so the faces are not registered again.
 */
#include "platform/pdf/pdf_fonts.h"

#include <QtCore/QFile>
#include <QtGui/QFontDatabase>

namespace {

struct PdfFontFaces {
    QString family;
    bool packaged = false;
};

const PdfFontFaces &pdfFontFaces()
{
    static const PdfFontFaces faces = [] {
        PdfFontFaces f;
        f.family = QStringLiteral("DejaVu Sans");
        const QString regular = QStringLiteral(":/kavendu/fonts/DejaVuSans.ttf");
        const QString bold = QStringLiteral(":/kavendu/fonts/DejaVuSans-Bold.ttf");
        if (QFile::exists(regular) && QFile::exists(bold)) {
            const int id = QFontDatabase::addApplicationFont(regular);
            QFontDatabase::addApplicationFont(bold);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // A failed registration yields no family. The name set above then stays, left to the
            // system's font matching, and packaged stays false.
            if (!families.isEmpty()) {
                f.family = families.first();
                f.packaged = true;
            }
        }
        return f;
    }();
    return faces;
}

} // namespace

namespace PdfFonts {

QString family()
{
    return pdfFontFaces().family;
}

bool packaged()
{
    return pdfFontFaces().packaged;
}

QFont font(const PdfTextStyle &style)
{
    QFont f(family());
    f.setPointSizeF(style.sizePt);
    f.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    f.setItalic(style.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

} // namespace PdfFonts
