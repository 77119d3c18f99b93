// The screens take every colour from the theme: a colour written as a number in a screen's
// source is a colour the theme cannot change.
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace {

// "#15803D" and "#8015803D" in style sheets and rich text, 0xFF15803D and 0x15803D in code,
// QColor(0x15, 0x80, 0x3D) and a QColor named with its channels, QColor green(0x15, 0x80, 0x3D).
QStringList hexColours(const QString &source)
{
    static const QRegularExpression colour(QStringLiteral(
        R"((#[0-9A-Fa-f]{8}(?![0-9A-Fa-f])|#[0-9A-Fa-f]{6}(?![0-9A-Fa-f])|\b0x[0-9A-Fa-f]{8}\b|\b0x[0-9A-Fa-f]{6}\b|QColor\s*(?:\w+\s*)?\(\s*0x[0-9A-Fa-f]{1,2}\s*,))"));
    QStringList found;
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (auto match = colour.globalMatch(lines.at(i)); match.hasNext();)
            found << QStringLiteral("%1: %2").arg(i + 1).arg(match.next().captured(1));
    return found;
}

TEST(ScreenColours, TheFinderSeesEveryWayAColourIsWrittenAsANumber)
{
    const struct {
        const char *source;
        int colours;
    } cases[] = {
        {R"(label->setStyleSheet("color: #15803D; background: #f8fafc;");)", 2},
        {R"(QColor(0xFF15803D))", 1},
        {R"(const QRgb ink = 0x0F172A;)", 1},
        {R"(QColor(0x15, 0x80, 0x3D))", 1},
        {R"(const QColor kCardInk(0x0F, 0x17, 0x2A);)", 1},
        {R"("border: 1px solid #8015803D")", 1},
        // Not colours: palette names, a style sheet's name for a colour, a row count, a
        // batch number, a mask narrower than a colour.
        {R"(AppTheme::sheet("color: %green700"); QColor(AppTheme::Palette::slate900))", 0},
        {R"("Batch #1204", 0xFF, 0xFFFF, #include "x.h")", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hexColours(QString::fromUtf8(c.source)).size(), c.colours) << c.source;
}

TEST(ScreenColours, NoScreenWritesAColourAsANumber)
{
    const QString root = QStringLiteral(KAVENDU_SOURCE_DIR "/src/app/screens");
    QStringList offenders;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        for (const QString &hit : hexColours(QString::fromUtf8(file.readAll())))
            offenders << file.fileName().mid(root.size() + 1) + QLatin1Char(':') + hit;
    }
    ASSERT_GT(files, 0) << "no screen sources under " << root.toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << offenders.size() << " colours written as numbers:\n"
                                     << offenders.mid(0, 40).join(QLatin1Char('\n')).toStdString();
}

} // namespace
