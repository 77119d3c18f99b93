/*
 * Checks the sign-in frame on two levels: the plain geometry from AuthFrame::layoutFor, and the
 * live frame inside a LanguageAuthScreen while the window is resized. The first live test compares
 * the card on screen with layoutFor, which ties the table of expected sizes to the real widgets.
 * Each live test creates the screen in m_screen after SetUp has prepared the state, and TearDown
 * destroys it before that state. The last two tests need no screen: one compares banded painting
 * with a single run, the other checks a width limit.
 */
#include "auth_ui_fixture.h"
#include "theme/app_theme.h"
#include "screens/auth/language_auth_screen.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/auth_frame.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace {

// A window size and the layout expected for it. At 1050 wide, two side margins of 24 leave 1002
// for the card; at 1400 they would leave 1352, but the expected width stops at 1060. Without the
// hero it stops at 490.
struct FrameCase {
    int width;
    int height;
    bool carded;
    bool hero;
    int cardWidth;
    int cardHeight;
};

class AuthFrameLayoutTest : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(AuthFrameLayoutTest, CardFollowsTheWindow)
{
    const FrameCase c = GetParam();
    const AuthFrame::Layout layout = AuthFrame::layoutFor(QSize(c.width, c.height));
    EXPECT_EQ(layout.carded, c.carded);
    EXPECT_EQ(layout.hero, c.hero);
    EXPECT_EQ(layout.card.width(), c.cardWidth);
    EXPECT_EQ(layout.card.height(), c.cardHeight);
    // Centred, never closer than the margins.
    if (c.carded) {
        // These are whole-number divisions: 1049 less 490 is 559, so left is expected at 279. At
        // 1050 by 800 the halves are exactly 24 and 20, which meets the lower bounds below with
        // nothing to spare.
        EXPECT_EQ(layout.card.left(), (c.width - c.cardWidth) / 2);
        EXPECT_EQ(layout.card.top(), (c.height - c.cardHeight) / 2);
        EXPECT_GE(layout.card.left(), 24);
        EXPECT_GE(layout.card.top(), 20);
    } else {
        EXPECT_EQ(layout.card.topLeft(), QPoint(0, 0));
    }
}

// The pairs 767/768 and 1049/1050 stand on either side of a switch, so moving a breakpoint by one
// pixel fails a row. Below the first switch the card is the whole window.
INSTANTIATE_TEST_SUITE_P(
    Breakpoints, AuthFrameLayoutTest,
    ::testing::Values(FrameCase{767, 800, false, false, 767, 800}, FrameCase{768, 800, true, false, 490, 760},
                      FrameCase{1049, 800, true, false, 490, 760}, FrameCase{1050, 800, true, true, 1002, 760},
                      FrameCase{1400, 800, true, true, 1060, 760},
                      // Heights: 620 leaves 580 after the margins, 700 gives 660, 1000 stops at 840.
                      FrameCase{900, 620, true, false, 490, 580}, FrameCase{900, 700, true, false, 490, 660},
                      FrameCase{900, 1000, true, false, 490, 840}, FrameCase{1200, 1000, true, true, 1060, 840},
                      // A narrow card window: the side margins win over the width limit.
                      FrameCase{800, 700, true, false, 490, 660}));

class SignInFrameSnapshotTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // The theme goes on before a test builds its screen, so the widgets are created under it.
        AppTheme::applyLightTheme();
        m_ui.make(tempPath(QStringLiteral("store")));
        m_ui.state->isOnline = false; // no backend: the opening steps finish at once
    }
    void TearDown() override
    {
        // The screen was built on *m_ui.state, so it has to go before the state is reset, and
        // pending events run in between while the state still exists. If a test stopped before
        // creating the screen, the pointer is null and the delete does nothing.
        delete m_screen;
        QCoreApplication::processEvents();
        m_ui.reset();
        PlatformFixture::TearDown();
    }
    DetachedState m_ui;
    QPointer<LanguageAuthScreen> m_screen;
};

TEST_F(SignInFrameSnapshotTest, FrameAtThreeWidths)
{
    struct Width {
        int width;
        bool carded;
        bool hero;
    };
    m_screen = new LanguageAuthScreen(*m_ui.state);
    m_screen->show();
    // The frame is measured on the login step, so the opening page has to be left first.
    ASSERT_TRUE(Ui::click(m_screen, QStringLiteral("welcomeSignInButton")));
    ASSERT_NE(Ui::waitFor(m_screen, QStringLiteral("loginView")), nullptr);
    for (const Width w : {Width{700, false, false}, Width{900, true, false}, Width{1200, true, true}}) {
        m_screen->resize(w.width, 760);
        // Lets the layout work that follows the resize run before any geometry is read.
        QCoreApplication::processEvents();
        AuthFrame *frame = m_screen->frame();
        EXPECT_EQ(frame->currentLayout().carded, w.carded) << w.width;
        EXPECT_EQ(frame->heroPane()->isVisible(), w.hero) << w.width;
        // Uses the size the frame really has, not the size asked for, so the comparison still
        // holds if the window comes out different.
        EXPECT_EQ(frame->card()->geometry(), AuthFrame::layoutFor(frame->size()).card) << w.width;
        if (w.hero) {
            auto *headline = Ui::find<QLabel>(m_screen, QStringLiteral("heroHeadline"));
            ASSERT_NE(headline, nullptr);
            // The label holds markup, so its text is reduced to plain text first. The accessible
            // name must already be plain.
            EXPECT_EQ(QTextDocumentFragment::fromHtml(headline->text()).toPlainText(),
                      QStringLiteral("Sustainable supply chain management for African coffee growers."));
            EXPECT_EQ(headline->accessibleName(), QStringLiteral("Sustainable supply chain management for African coffee growers."));
            // The full stop stands as close to "growers" as its letters stand to each other:
            // no gap that reads as a space before it.
            const QImage ink = headline->grab().toImage();
            int bottom = ink.height() - 1;
            // Ink means brighter than grey 160, so the measurement relies on light letters over a
            // darker ground.
            const auto rowHasInk = [&ink](int y) {
                for (int x = 0; x < ink.width(); ++x)
                    if (qGray(ink.pixel(x, y)) > 160)
                        return true;
                return false;
            };
            // Climbs from the lowest row to the first one with ink, then on to the next empty row.
            // Top and bottom then enclose only the last line of text.
            while (bottom > 0 && !rowHasInk(bottom))
                --bottom;
            int top = bottom;
            while (top > 0 && rowHasInk(top - 1))
                --top;
            QList<std::pair<int, int>> glyphs; // ink columns of the last line, left to right
            int start = -1;
            // Runs one step past the last column. There the inner loop reads no pixel and any
            // stays false, which closes a glyph that touches the right edge.
            for (int x = 0; x <= ink.width(); ++x) {
                bool any = false;
                for (int y = top; x < ink.width() && y <= bottom && !any; ++y)
                    any = qGray(ink.pixel(x, y)) > 160;
                if (any && start < 0)
                    start = x;
                if (!any && start >= 0) {
                    glyphs.append({start, x - 1});
                    start = -1;
                }
            }
            // The word "growers" and its full stop make eight glyphs if no two letters touch.
            // Fewer would make the indexes below point at the wrong letters.
            ASSERT_GE(glyphs.size(), 8) << w.width;
            // Both column numbers are inclusive: a glyph ending at 40 and the next starting at 43
            // have 2 empty columns between them. The index must be at least 1.
            const auto gapBefore = [&glyphs](qsizetype i) { return glyphs.at(i).first - glyphs.at(i - 1).second - 1; };
            int widestLetterGap = 0;
            // With exactly eight glyphs this covers indexes 2 to 6, the gaps before o, w, e, r and
            // s. The full stop at index 7 is left out, as it is what gets compared.
            for (qsizetype i = glyphs.size() - 6; i < glyphs.size() - 1; ++i)
                widestLetterGap = std::max(widestLetterGap, gapBefore(i));
            EXPECT_LE(gapBefore(glyphs.size() - 1), widestLetterGap) << w.width;
            // Hero and page share the card 5 to 6.
            const double ratio = double(frame->heroPane()->width()) / frame->page()->width();
            EXPECT_NEAR(ratio, 5.0 / 6.0, 0.05);
        }
        saveSnapshot(m_screen, QStringLiteral("signin_frame_%1").arg(w.width));
    }
}

// Counts the style changes that reach the widgets it watches.
class StyleChangeCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // The base filter returns false, so the widget still receives its event and counting
        // changes nothing.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(SignInFrameSnapshotTest, TheCardTakesItsCornersWithoutRestylingThePage)
{
    m_screen = new LanguageAuthScreen(*m_ui.state);
    m_screen->resize(700, 760);
    m_screen->show();
    QCoreApplication::processEvents();
    AuthFrame *frame = m_screen->frame();
    ASSERT_FALSE(frame->currentLayout().carded);
    StyleChangeCounter counter;
    // Taken after the first show, so styling done while the screen is built is not counted. The
    // list holds plain pointers, so these widgets must survive the resizes below.
    const QList<QWidget *> pageWidgets = frame->page()->findChildren<QWidget *>();
    ASSERT_FALSE(pageWidgets.isEmpty());
    for (QWidget *widget : pageWidgets)
        widget->installEventFilter(&counter);
    // Into the card layout and out of it again: only the card's own corners change.
    for (const int width : {900, 700, 900}) {
        m_screen->resize(width, 760);
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->currentLayout().carded, width >= AuthFrame::kCardBreakpoint) << width;
    }
    EXPECT_EQ(counter.count, 0) << "the page's widgets were styled again";
    // The counter is a local and is gone before TearDown deletes the screen, so it is detached
    // here.
    for (QWidget *widget : pageWidgets)
        widget->removeEventFilter(&counter);
}

TEST_F(SignInFrameSnapshotTest, TheHeroPaneIsBuiltWhenAWideWindowFirstShowsIt)
{
    m_screen = new LanguageAuthScreen(*m_ui.state);
    m_screen->resize(900, 760);
    m_screen->show();
    QCoreApplication::processEvents();
    AuthHeroPane *hero = m_screen->frame()->heroPane();
    ASSERT_FALSE(hero->isVisible());
    EXPECT_TRUE(hero->findChildren<QWidget *>().isEmpty()) << "a narrow window builds no hero";
    const QString footer = m_screen->connectionFooter();
    EXPECT_EQ(hero->footer(), footer);
    // The footer the screen set before the pane was built is the one it shows.
    for (const int width : {1200, 900, 1300}) {
        m_screen->resize(width, 760);
        QCoreApplication::processEvents();
        EXPECT_EQ(hero->isVisible(), width >= AuthFrame::kHeroBreakpoint) << width;
    }
    auto *shown = Ui::find<QLabel>(m_screen, QStringLiteral("heroFooter"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), footer);
    // The pane has been shown at 1200, hidden at 900 and shown again at 1300. A second build would
    // leave two headlines.
    EXPECT_EQ(hero->findChildren<QLabel *>(QStringLiteral("heroHeadline")).size(), 1) << "built once";
    hero->setFooter(QStringLiteral("Version 1.0.0 \u2022 Connected to Live Nodes"));
    // The label is not looked up again, so the new footer has to reach the existing one.
    EXPECT_EQ(shown->text(), QStringLiteral("Version 1.0.0 \u2022 Connected to Live Nodes"));
    EXPECT_EQ(hero->footer(), shown->text());
}

// Painting in bands gives the picture of one run, to the pixel, at either screen scale and
// for an area whose height is no multiple of the band.
TEST(PaintInBandsTest, GivesThePictureOfOneRun)
{
    struct Case {
        qreal ratio;
        QSize size;
    };
    for (const Case &c : {Case{1.0, QSize(70, 70)}, Case{1.0, QSize(110, 37)}, Case{2.0, QSize(110, 37)}}) {
        // Sets its hint, pens and brushes anew on each call, because it runs several times on one
        // painter. The translucent fill would show any overlap between bands, and the diagonal and
        // the text any shifted row.
        const auto draw = [&c](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 64), 1.0));
            p.setBrush(QColor(255, 255, 255, 41));
            p.drawRoundedRect(QRectF(0.5, 0.5, c.size.width() - 1, c.size.height() - 1), 18, 18);
            p.setPen(QPen(QColor(34, 197, 94, 160), 4.1, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3, c.size.height() - 3), QPointF(c.size.width() - 5, 4));
            p.setPen(Qt::white);
            p.drawText(QRect(QPoint(0, 0), c.size), Qt::AlignCenter, QStringLiteral("Kiswahili"));
        };
        // At ratio 2 the area of 110 by 37 becomes 220 by 74 pixels, while the drawing keeps its
        // coordinates.
        QImage once(c.size * c.ratio, QImage::Format_ARGB32_Premultiplied);
        once.setDevicePixelRatio(c.ratio);
        once.fill(QColor(11, 31, 58));
        QImage banded = once;
        {
            QPainter p(&once);
            draw(p);
        }
        int runs = 0;
        {
            QPainter p(&banded);
            paintInBands(p, QRect(QPoint(0, 0), c.size), [&] {
                ++runs;
                draw(p);
            });
        }
        // With a single run the pictures would match without any band edge being tested.
        EXPECT_GT(runs, 1) << c.size.height();
        EXPECT_TRUE(banded == once) << "ratio " << c.ratio << ", " << c.size.width() << "x" << c.size.height();
    }
}

TEST(AuthFeedbackPlacement, FixedWidthFromSixHundredPixels)
{
    // The bound is inclusive: 599 still gives 0 and 600 already gives 400.
    EXPECT_EQ(AuthControls::feedbackPlacement(599).fixedWidth, 0);
    EXPECT_EQ(AuthControls::feedbackPlacement(600).fixedWidth, 400);
}

} // namespace
