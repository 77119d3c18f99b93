#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "theme/app_theme.h"
#include "widgets/pill_label.h"

#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override { AppTheme::applyLightTheme(); }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    static QRgb pixel(QWidget *widget, QPoint at) { return widget->grab().toImage().pixel(at); }
};

TEST_F(ThemeTest, PaletteCarriesTheColourTokens)
{
    const QPalette p = qApp->palette();
    EXPECT_EQ(p.color(QPalette::Window).rgba(), AppTheme::Color::pageBackground);
    EXPECT_EQ(p.color(QPalette::WindowText).rgba(), AppTheme::Color::onSurface);
    EXPECT_EQ(p.color(QPalette::Highlight).rgba(), AppTheme::Color::primary);
    EXPECT_EQ(p.color(QPalette::HighlightedText).rgba(), AppTheme::Color::onPrimary);
    EXPECT_EQ(p.color(QPalette::PlaceholderText).rgba(), AppTheme::Color::hintText);
    EXPECT_EQ(p.color(QPalette::Base).rgba(), AppTheme::Color::surfaceContainerLowest);
    EXPECT_EQ(p.color(QPalette::Link).rgba(), AppTheme::Color::primary);
}

TEST_F(ThemeTest, TokensMatchTheDesign)
{
    EXPECT_EQ(AppTheme::Color::primary, 0xFF15803Du);
    EXPECT_EQ(AppTheme::Color::secondary, 0xFF5C4033u);
    EXPECT_EQ(AppTheme::Color::error, 0xFFEF4444u);
    const AppTheme::Shadow soft = AppTheme::softShadow();
    EXPECT_EQ(qAlpha(soft.color), qRound(255 * 0.05));
    EXPECT_EQ(qRgb(qRed(soft.color), qGreen(soft.color), qBlue(soft.color)), qRgb(0, 0, 0));
    EXPECT_EQ(soft.offsetY, 4.0);
    EXPECT_EQ(soft.blurRadius, 20.0);
    const AppTheme::Shadow glow = AppTheme::cardGlow();
    EXPECT_EQ(qAlpha(glow.color), qRound(255 * 0.12));
    EXPECT_EQ(qRgb(qRed(glow.color), qGreen(glow.color), qBlue(glow.color)), AppTheme::Color::primary | 0xFF000000u);
    EXPECT_EQ(glow.offsetY, 8.0);
    EXPECT_EQ(glow.blurRadius, 24.0);

    QWidget card;
    AppTheme::applyShadow(&card, glow);
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(card.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->color().rgba(), glow.color);
    EXPECT_EQ(effect->offset(), QPointF(0, 8));
}

TEST_F(ThemeTest, TypeScale)
{
    const QFont headline = AppTheme::font(AppTheme::headlineLarge());
    EXPECT_EQ(headline.pixelSize(), 34);
    EXPECT_EQ(headline.weight(), QFont::Black);
    EXPECT_DOUBLE_EQ(headline.letterSpacing(), -1.0);
    EXPECT_EQ(AppTheme::font(AppTheme::labelLarge()).weight(), QFont::Bold);
    EXPECT_EQ(AppTheme::bodyMedium().color, AppTheme::Color::secondaryText);
    EXPECT_EQ(headline.family(), AppTheme::fontFamily());
    EXPECT_FALSE(AppTheme::fontFamily().isEmpty());
}

TEST_F(ThemeTest, StyleSheetShapesButtonsCardsAndFields)
{
    QWidget page;
    page.resize(360, 300);
    auto *layout = new QVBoxLayout(&page);
    auto *primary = new QPushButton(QStringLiteral("Save"));
    auto *secondary = new QPushButton(QStringLiteral("Cancel"));
    AppTheme::setRole(secondary, AppTheme::Role::secondaryButton);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    card->setMinimumHeight(60);
    AppTheme::setRole(card, AppTheme::Role::card);
    auto *field = new QLineEdit;
    layout->addWidget(primary);
    layout->addWidget(secondary);
    layout->addWidget(card);
    layout->addWidget(field);
    page.show();
    QApplication::processEvents();

    EXPECT_GE(primary->height(), AppTheme::Metric::buttonMinHeight);
    EXPECT_GE(secondary->height(), AppTheme::Metric::buttonMinHeight);
    // Filled green versus transparent on the page background.
    const QPoint inside(primary->width() / 2, 6);
    EXPECT_EQ(pixel(primary, inside) | 0xFF000000u, AppTheme::Color::filledButton);
    EXPECT_NE(pixel(secondary, QPoint(secondary->width() / 2, 6)) | 0xFF000000u, AppTheme::Color::filledButton);
    EXPECT_EQ(pixel(card, QPoint(card->width() / 2, card->height() / 2)) | 0xFF000000u, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(field, QPoint(field->width() / 2, field->height() / 2)) | 0xFF000000u, AppTheme::Color::inputFill);

    // The error state turns the field's border red.
    const QPoint border(field->width() / 2, 0);
    const QRgb before = pixel(field, border);
    AppTheme::setError(field, true);
    const QRgb after = pixel(field, border);
    EXPECT_NE(before, after);
    EXPECT_GT(qRed(after), qGreen(after) + 80);
}

TEST_F(ThemeTest, SampleSnapshot)
{
    QFrame page;
    page.setObjectName(QStringLiteral("themeSample"));
    page.setAutoFillBackground(true);
    page.resize(420, 640);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto *appBar = new QFrame;
    AppTheme::setRole(appBar, AppTheme::Role::appBar);
    auto *barLayout = new QHBoxLayout(appBar);
    auto *title = new QLabel(QStringLiteral("Kavendu"));
    AppTheme::setRole(title, AppTheme::Role::appBarTitle);
    barLayout->addWidget(title);
    layout->addWidget(appBar);

    auto *headline = new QLabel(QStringLiteral("Habari, Mkulima"));
    AppTheme::applyTextStyle(headline, AppTheme::headlineLarge());
    layout->addWidget(headline);

    auto *card = new QFrame;
    AppTheme::setRole(card, AppTheme::Role::card);
    AppTheme::applyShadow(card, AppTheme::softShadow());
    auto *cardLayout = new QVBoxLayout(card);
    auto *cardTitle = new QLabel(QStringLiteral("Verified Plots"));
    AppTheme::applyTextStyle(cardTitle, AppTheme::headlineMedium());
    auto *cardBody = new QLabel(QStringLiteral("3 plots, 4.2 ha in total"));
    AppTheme::applyTextStyle(cardBody, AppTheme::bodyMedium());
    auto *chip = new QLabel(QStringLiteral("Deforestation Free"));
    AppTheme::setRole(chip, AppTheme::Role::chip);
    cardLayout->addWidget(cardTitle);
    cardLayout->addWidget(cardBody);
    cardLayout->addWidget(chip, 0, Qt::AlignLeft);
    layout->addWidget(card);

    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Phone Number"));
    layout->addWidget(field);
    auto *badField = new QLineEdit(QStringLiteral("07xx"));
    AppTheme::setError(badField, true);
    layout->addWidget(badField);
    auto *check = new QCheckBox(QStringLiteral("Remember me"));
    check->setChecked(true);
    layout->addWidget(check);
    layout->addWidget(new QPushButton(QStringLiteral("Save")));
    auto *secondary = new QPushButton(QStringLiteral("Cancel"));
    AppTheme::setRole(secondary, AppTheme::Role::secondaryButton);
    layout->addWidget(secondary);

    auto *snack = new QFrame;
    AppTheme::setRole(snack, AppTheme::Role::snackBar);
    auto *snackLayout = new QHBoxLayout(snack);
    snackLayout->addWidget(new QLabel(QStringLiteral("Saved offline. Will sync when connected.")));
    layout->addWidget(snack);
    layout->addStretch();

    page.show();
    QApplication::processEvents();
    EXPECT_GE(check->height(), 20);
    saveSnapshot(&page, QStringLiteral("theme_sample"));
    // The page background is the theme's page colour.
    EXPECT_EQ(page.grab().toImage().pixel(2, page.height() - 2) | 0xFF000000u, AppTheme::Color::pageBackground);
}

} // namespace

namespace {

TEST(ThemeContrast, EveryTextPairOfTheThemeReadsAtItsLeastContrast)
{
    const QList<AppTheme::TextPair> pairs = AppTheme::textPairs();
    ASSERT_FALSE(pairs.isEmpty());
    for (const AppTheme::TextPair &pair : pairs) {
        const double ratio = AppTheme::contrastRatio(QColor::fromRgba(pair.text), QColor::fromRgba(pair.background));
        EXPECT_GE(ratio + 0.005, pair.least) << pair.use << ": " << QColor::fromRgba(pair.text).name().toStdString() << " on "
                              << QColor::fromRgba(pair.background).name().toStdString();
    }
    // The ratio itself: black on white is 21:1, a colour on itself 1:1, and it is symmetric.
    EXPECT_NEAR(AppTheme::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(AppTheme::contrastRatio(QColor(0x64748B), QColor(0x64748B)), 1.0, 1e-9);
    EXPECT_NEAR(AppTheme::contrastRatio(QColor(0x22C55E), QColor(0xDAF3E5)),
                AppTheme::contrastRatio(QColor(0xDAF3E5), QColor(0x22C55E)), 1e-12);
}

// The ratio against values worked out by hand from the WCAG definition (relative luminance of
// the linearised sRGB channels, (lighter + 0.05) / (darker + 0.05)): the pairs the theme and
// its screens turn on, near the 4.5:1 line on either side.
TEST(ThemeContrast, RatiosMatchTheWcagDefinition)
{
    struct Case {
        QRgb text;
        QRgb background;
        double ratio;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0xFF767676, 4.542}, // the lightest grey white words read on
        {0xFFFFFFFF, 0xFF777777, 4.478}, // one step lighter: below the line
        {0xFFFFFFFF, 0xFF16A34A, 3.296}, // the filled button's green under white captions
        {0xFFFFFFFF, 0xFF15803D, 5.016}, // the filled button, hovered
        {0xFFFFFFFF, 0xFFEF4444, 3.763}, // the error red under white captions
        {0xFFFFFFFF, 0xFFDC2626, 4.829}, // the destructive button
        {0xFFFFFFFF, 0xFFB91C1C, 6.470}, // the destructive button, hovered
        {0xFF22C55E, 0xFFDAF3E5, 1.946}, // an approved banner's green on its tint
        {0xFFFFFFFF, 0xFFD97706, 3.186}, // white on the amber warning
        {0xFFFFFFFF, 0xFFB45309, 5.022}, // white on the warning bar
        {0xFF0F172A, 0xFFF8FAFC, 17.063}, // on-surface text on the page
        {0xFF64748B, 0xFFFFFFFF, 4.759}, // secondary text on a card
        {0xFFFF0000, 0xFFFFFFFF, 3.998}, // pure red: only the red channel's weight
        {0xFF0000FF, 0xFFFFFFFF, 8.592}, // pure blue
        {0xFF00FF00, 0xFF000000, 15.304}, // pure green on black
        {0xFF000000, 0xFFFFFFFF, 21.0},
    };
    for (const Case &c : cases) {
        const QColor text = QColor::fromRgba(c.text);
        const QColor background = QColor::fromRgba(c.background);
        EXPECT_NEAR(AppTheme::contrastRatio(text, background), c.ratio, 0.002)
            << text.name().toStdString() << " on " << background.name().toStdString();
        EXPECT_NEAR(AppTheme::contrastRatio(background, text), c.ratio, 0.002) << "the ratio is symmetric";
    }
}

// The theme's filled colours under white words: the filled buttons are the style's own green
// (3.3:1), hovered and pressed the darker greens; destructive buttons take a red darker than
// the error red, which fails.
TEST(ThemeContrast, FilledButtonsAreTheStylesGreenAndDestructiveOnesTheDarkerRed)
{
    using namespace AppTheme::Color;
    EXPECT_EQ(filledButton, accent);
    EXPECT_NEAR(AppTheme::contrastRatio(QColor::fromRgba(onPrimary), QColor::fromRgba(filledButton)), 3.296, 0.002);
    EXPECT_LT(AppTheme::contrastRatio(QColor::fromRgba(onError), QColor::fromRgba(error)), 4.5);
    for (const QRgb fill : {filledButtonHover, filledButtonPressed, dangerButton, dangerButtonHover, dangerButtonPressed})
        EXPECT_GE(AppTheme::contrastRatio(Qt::white, QColor::fromRgba(fill)), 4.5) << QColor::fromRgba(fill).name().toStdString();
}

TEST(ThemeContrast, ReadableOnDarkensAnAccentUntilItReadsAndKeepsItsHue)
{
    struct Case {
        QRgb ink;
        QRgb background;
    };
    // The accents screens drew as text on their tints, well below 4.5:1 before.
    const Case cases[] = {{0xFF22C55E, 0xFFDAF3E5}, {0xFFFFA000, 0xFFFEF3C7}, {0xFFEF4444, 0xFFFEE2E2},
                          {0xFF94A3B8, 0xFFFFFFFF}, {0xFF2563EB, 0xFFDBEAFE}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Case &c : cases) {
        const QColor ink = QColor::fromRgba(c.ink);
        const QColor readable = AppTheme::readableOn(ink, QColor::fromRgba(c.background));
        EXPECT_GE(AppTheme::contrastRatio(readable, QColor::fromRgba(c.background)), 4.5) << ink.name().toStdString();
        if (ink.hslSaturation() > 0) {
            EXPECT_NEAR(readable.hslHueF(), ink.hslHueF(), 0.02) << ink.name().toStdString();
        }
        EXPECT_LE(readable.lightnessF(), ink.lightnessF());
    }
    // An ink that reads already is kept as it is; a translucent tint is seen over white.
    EXPECT_EQ(AppTheme::readableOn(QColor(0x0F172A), Qt::white), QColor(0x0F172A));
    const QColor overWhite = AppTheme::readableOn(QColor(0x16A34A), QColor(0x16, 0xA3, 0x4A, 30));
    EXPECT_GE(AppTheme::contrastRatio(overWhite, QColor(0xEA, 0xF6, 0xEE)), 4.4);
}

TEST(ThemeContrast, WhiteWordsOnASolidPillGetAFillTheyReadOn)
{
    // Solid accents that carried white words below 4.5:1 ("Online" on #16A24A, 3.3:1).
    for (const QRgb fill : {0xFF16A24AU, 0xFFD97706U, 0xFF0D9488U, 0xFF22C55EU, 0xFF15803DU}) {
        const QColor deepened = AppTheme::deepenedUnder(Qt::white, QColor::fromRgba(fill));
        EXPECT_GE(AppTheme::contrastRatio(Qt::white, deepened), 4.5) << QColor::fromRgba(fill).name().toStdString();
        EXPECT_NEAR(deepened.hslHueF(), QColor::fromRgba(fill).hslHueF(), 0.02);
        PillLabel pill(QStringLiteral("Online"), Qt::white, QColor::fromRgba(fill));
        EXPECT_GE(AppTheme::contrastRatio(pill.textColor(), pill.fill()), 4.5) << QColor::fromRgba(fill).name().toStdString();
        EXPECT_EQ(pill.textColor(), QColor(Qt::white)) << "the words stay white";
    }
    // A fill that reads already is kept; dark words are the ink's concern, not the fill's.
    EXPECT_EQ(AppTheme::deepenedUnder(Qt::white, QColor(0x166534)), QColor(0x166534));
    EXPECT_EQ(AppTheme::deepenedUnder(QColor(0x0F172A), QColor(0xDCFCE7)), QColor(0xDCFCE7));
    // A tinted pill with an accent ink keeps its tint and darkens the ink.
    PillLabel tinted(QStringLiteral("Pending"), QColor(0xD97706), QColor(0xFEF3C7));
    EXPECT_EQ(tinted.fill(), QColor(0xFEF3C7));
    EXPECT_GE(AppTheme::contrastRatio(tinted.textColor(), tinted.fill()), 4.5);
    // A pill whose colours a screen names exactly is drawn in them.
    PillLabel named(QStringLiteral("PENDING"), QColor(0xFF6F00), QColor(0xFFECB3), 11, nullptr, PillLabel::Colours::asNamed);
    EXPECT_EQ(named.textColor(), QColor(0xFF6F00));
    EXPECT_EQ(named.fill(), QColor(0xFFECB3));
}

// The contrast checks accept the few colour pairs a screen's design names, each as itself:
// the same grey on another ground, or a near colour on the same ground, is still found.
TEST_F(ThemeTest, NamedColourPairsAreAcceptedOnlyAsThemselves)
{
    QFrame page;
    page.setObjectName(QStringLiteral("namedPage"));
    page.setStyleSheet(QStringLiteral("#namedPage { background: #FFFFFF; }"));
    page.resize(420, 360);
    auto *layout = new QVBoxLayout(&page);
    const auto label = [&](const char *name, const char *css) {
        auto *l = new QLabel(QStringLiteral("Not Provided"));
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet(QString::fromLatin1(css));
        layout->addWidget(l);
    };
    label("namedGrey", "QLabel { color: #94A3B8; background: transparent; font-size: 13px; }");
    label("nearGrey", "QLabel { color: #A0AEC0; background: transparent; font-size: 13px; }");
    label("namedGreyOnSlate", "QLabel { color: #94A3B8; background: #F1F5F9; font-size: 13px; }");
    const auto button = [&](const char *name, const char *fill) {
        auto *b = new QPushButton(QStringLiteral("Reject Application"));
        b->setObjectName(QString::fromLatin1(name));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; font-size: 13px; padding: 8px; }")
                             .arg(QString::fromLatin1(fill)));
        layout->addWidget(b);
    };
    button("namedReject", "#E53935");
    button("nearReject", "#F44336");
    page.show();
    QApplication::processEvents();

    QStringList texts = VisualChecks::lowContrastTexts(&page);
    texts.sort();
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(texts.at(0).startsWith(QLatin1String("namedGreyOnSlate"))) << texts.at(0).toStdString();
    EXPECT_TRUE(texts.at(1).startsWith(QLatin1String("nearGrey"))) << texts.at(1).toStdString();
    const QStringList captions = VisualChecks::lowContrastCaptions(&page);
    ASSERT_EQ(captions.size(), 1) << captions.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(captions.first().startsWith(QLatin1String("nearReject"))) << captions.first().toStdString();
}

// The theme's buttons read at 4.5:1 as drawn; a button that brings the design's lighter green
// under white words is found.
TEST_F(ThemeTest, ButtonCaptionsReadOnTheirFills)
{
    QWidget page;
    page.resize(420, 420);
    auto *layout = new QVBoxLayout(&page);
    auto *filled = new QPushButton(QStringLiteral("Save Settings"));
    filled->setObjectName(QStringLiteral("themeFilled"));
    auto *outlined = new QPushButton(QStringLiteral("Cancel"));
    AppTheme::setRole(outlined, AppTheme::Role::secondaryButton);
    auto *text = new QPushButton(QStringLiteral("Later"));
    AppTheme::setRole(text, AppTheme::Role::textButton);
    auto *danger = new QPushButton(QStringLiteral("End access"));
    AppTheme::setRole(danger, AppTheme::Role::dangerButton);
    // The style's own filled green carries white words at 3.3:1; a lighter green does not.
    auto *ownFill = new QPushButton(QStringLiteral("Approve"));
    ownFill->setObjectName(QStringLiteral("ownLightGreen"));
    ownFill->setStyleSheet(QStringLiteral("QPushButton { background: #22C55E; color: white; }"));
    auto *ownRed = new QPushButton(QStringLiteral("Revoke"));
    ownRed->setObjectName(QStringLiteral("ownErrorRed"));
    ownRed->setStyleSheet(QStringLiteral("QPushButton { background: #EF4444; color: white; }"));
    for (QPushButton *button : {filled, outlined, text, danger, ownFill, ownRed})
        layout->addWidget(button);
    page.show();
    QApplication::processEvents();
    // The destructive role is filled with its own red, not the green.
    EXPECT_EQ(pixel(danger, QPoint(danger->width() / 2, 6)) | 0xFF000000u, AppTheme::Color::dangerButton);
    QStringList faults = VisualChecks::lowContrastCaptions(&page);
    faults.sort();
    ASSERT_EQ(faults.size(), 2) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.at(0).startsWith(QLatin1String("ownErrorRed"))) << faults.at(0).toStdString();
    EXPECT_TRUE(faults.at(1).startsWith(QLatin1String("ownLightGreen"))) << faults.at(1).toStdString();
}

// A caption is read where the button shows: one scrolled away to a sliver at the end of a
// sideways strip is not judged by its border, and is judged once scrolled into view.
TEST_F(ThemeTest, ACaptionIsReadWhereItsButtonShows)
{
    QWidget page;
    page.resize(300, 120);
    auto *layout = new QVBoxLayout(&page);
    auto *strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *host = new QWidget;
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    auto *spacer = new QWidget;
    spacer->setFixedSize(260, 40);
    row->addWidget(spacer);
    auto *chip = new QPushButton(QStringLiteral("Pest Control"));
    chip->setObjectName(QStringLiteral("faintChip"));
    chip->setStyleSheet(QStringLiteral("QPushButton { background: #F1F5F9; color: #CBD5E1; border: 1px solid #94A3B8;"
                                       " min-height: 0; padding: 8px 14px; }"));
    row->addWidget(chip);
    strip->setWidget(host);
    layout->addWidget(strip);
    page.show();
    QApplication::processEvents();
    ASSERT_FALSE(chip->visibleRegion().contains(chip->rect().center()));
    EXPECT_EQ(VisualChecks::lowContrastCaptions(&page), QStringList());
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const QStringList faults = VisualChecks::lowContrastCaptions(&page);
    ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.first().startsWith(QLatin1String("faintChip"))) << faults.first().toStdString();
}

} // namespace
