// Palette names in a screen's style sheet stand for their colours.
#include "theme/palette.h"

#include <QtCore/QString>
#include <QtGui/QColor>

#include <gtest/gtest.h>

namespace {

// A name after a percent sign gives way to its colour as upper-case #RRGGBB. What is no palette
// name comes through unchanged, percent sign included.
TEST(PaletteSheet, NamesBecomeTheirColoursAndOtherTextStaysAsItIs)
{
    const struct {
        const char *sheet;
        const char *expected;
    } cases[] = {
        {"QFrame { background: %white; border: 1px solid %slate200; }", "QFrame { background: #FFFFFF; border: 1px solid #E2E8F0; }"},
        // A longer name is not read as a shorter one followed by digits.
        {"color: %slate500; background: %slate50;", "color: #64748B; background: #F8FAFC;"},
        {"color: %green700", "color: #15803D"},
        // Arguments, percentages and names outside the palette stay for whoever fills them in.
        {"width: %1px; color: %2; top: 50%;", "width: %1px; color: %2; top: 50%;"},
        {"color: %primary; background: %slate1000;", "color: %primary; background: %slate1000;"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppTheme::sheet(QString::fromLatin1(c.sheet)), QString::fromLatin1(c.expected)) << c.sheet;
}

// Lightness is judged by qGray, a weighted mean of red, green and blue. From the sheet test's
// values, slate50 (#F8FAFC) gives 249 and slate200 (#E2E8F0) gives 231, so the step holds. Equal
// neighbours fail.
TEST(PaletteSheet, EachHueRunsFromLightToDark)
{
    using namespace AppTheme::Palette;
    // Each row lists one hue from its lightest step to its darkest, as the loop compares every
    // entry with the one before it.
    const QRgb scales[][5] = {{slate50, slate200, slate400, slate600, slate900}, {green50, green200, green400, green700, green900},
                              {red50, red200, red400, red600, red900}, {amber50, amber200, amber400, amber600, amber900},
                              {teal50, teal200, teal400, teal600, teal900}, {blue50, blue200, blue400, blue600, blue900}};
    for (const auto &scale : scales)
        for (int i = 1; i < 5; ++i)
            EXPECT_GT(qGray(scale[i - 1]), qGray(scale[i])) << std::hex << scale[i];
}

TEST(PaletteText, EachColourIsWrittenAsTheStyleSheetWritesIt)
{
    using namespace AppTheme;
    const struct {
        const char *text;
        QRgb colour;
    } cases[] = {{Css::green700, Palette::green700}, {Css::slate50, Palette::slate50}, {Css::white, Palette::white},
                 {Css::black, Palette::black}, {Css::forest950, Palette::forest950}};
    for (const auto &c : cases) {
        // QColor::name() writes lower-case hex, hence the upper-casing before the comparison.
        EXPECT_EQ(QString::fromLatin1(c.text), QColor(c.colour).name().toUpper());
        // The way back from text gives an opaque colour, so this also holds the palette number to
        // an alpha of 0xFF.
        EXPECT_EQ(QColor(QString::fromLatin1(c.text)).rgb(), c.colour) << c.text;
    }
    // '#' and six digits fill places 0 to 6, so the terminator sits at 7. This is checked while
    // compiling.
    static_assert(Css::green700.text[7] == '\0');
}

// The new alpha replaces the top byte and is not multiplied with the old one: 0x80123456 with 0xCC
// gives 0xCC123456. Even an alpha of 0 keeps the three colour bytes.
TEST(PaletteText, AColourKeepsItsHueUnderAnyOpacity)
{
    using AppTheme::withAlpha;
    EXPECT_EQ(withAlpha(AppTheme::Palette::green700, 0x55), 0x5515803Du);
    EXPECT_EQ(withAlpha(AppTheme::Palette::green700, 0), 0x0015803Du);
    EXPECT_EQ(withAlpha(AppTheme::Palette::green700, 255), AppTheme::Palette::green700);
    EXPECT_EQ(withAlpha(0x80123456u, 0xCC), 0xCC123456u);
}

} // namespace
