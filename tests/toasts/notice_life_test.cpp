/*
 * Shows notices on a real window under different pages, steps, modals and window widths, then
 * checks when they leave and where they stand. A test raises a notice from a page or a widget
 * inside it, lets the event queue run dry with settleNotices, and reads back the visible
 * ToastWidget objects together with the page each one reports as its owner. Whether the queue is
 * settled between raising a notice and changing the page decides who owns the notice, so the order
 * of those calls is part of what is tested. Placement is judged in window coordinates, partly
 * through VisualChecks and partly by comparing rectangles directly.
 */
#include "navigation/navigator.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/notice_space.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_icon.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Brings the window to rest before a test looks at it. processEvents called from a test body does
// not deliver deferred deletes, so they are sent explicitly, and handling one event may post
// another layout pass, hide or delete. Four rounds give such chains room to finish.
void settleNotices()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A page with a footer of two buttons at the bottom, the way wizards and forms end.
QWidget *pageWithFooter(QWidget *parent, const QString &name)
{
    auto *page = new QWidget(parent);
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 12);
    auto *field = new QLineEdit(page);
    field->setObjectName(name + QStringLiteral("Field"));
    column->addWidget(field);
    // The stretch takes up the spare height, which pushes the footer to the bottom edge where
    // notices appear and leaves an empty band above it. Without it the buttons would not compete
    // with a notice for the same place.
    column->addStretch(1);
    auto *footer = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("Back"), page);
    back->setObjectName(name + QStringLiteral("Back"));
    back->setMinimumHeight(54);
    auto *next = new QPushButton(QStringLiteral("Confirm cooperative intake"), page);
    next->setObjectName(name + QStringLiteral("Next"));
    next->setMinimumHeight(54);
    // The widths are shared 1 to 2, so the two buttons together span the row and leave no free
    // column beside them for a notice to slip into.
    footer->addWidget(back, 1);
    footer->addWidget(next, 2);
    column->addLayout(footer);
    return page;
}

// Holds a 1000 by 700 window whose only content is a stack of two footer pages. The stack and
// pages are plain pointers because the window owns them as child widgets, so they are valid only
// while the window lives.
class NoticeLifeTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        steps = new QStackedWidget(window.get());
        first = pageWithFooter(steps, QStringLiteral("first"));
        second = pageWithFooter(steps, QStringLiteral("second"));
        steps->addWidget(first);
        steps->addWidget(second);
        column->addWidget(steps);
        window->show();
        // The first layout and show events must be through before a test raises anything, or the
        // notice would be placed against pages that have no real geometry yet.
        settleNotices();
    }
    void TearDown() override
    {
        // The window goes first, while the platform set up by the base fixture still exists, and
        // the deletes it leaves behind are flushed before that platform is torn down.
        window.reset();
        settleNotices();
        PlatformFixture::TearDown();
    }

    // Searches the whole widget tree under the window and keeps only the visible notices. A
    // dismissed notice can remain a child until its deferred delete runs, so counting children
    // alone would give too many.
    QList<ToastWidget *> shown() const
    {
        QList<ToastWidget *> out;
        for (ToastWidget *t : window->findChildren<ToastWidget *>()) {
            if (t->isVisible())
                out.append(t);
        }
        return out;
    }
    // Moves a widget's rectangle into window coordinates, so that widgets with different parents,
    // such as a notice and a dialog's card, can be compared.
    QRect rectOf(QWidget *w) const { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); }

    std::unique_ptr<QWidget> window;
    QStackedWidget *steps = nullptr;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
};

TEST_F(NoticeLifeTest, ANoticeGoesWhenThePersonLeavesItsPageOrStep)
{
    const std::function<void(QWidget *)> raisers[] = {
        [](QWidget *page) { AppToast::success(page, QStringLiteral("Bag type activated.")); },
        [](QWidget *page) {
            // Raised from a field, not from the page itself: the check on ownerPage below expects
            // the notice to find its way up from the field to the step that holds it.
            AppSnackBar::showToned(page->findChild<QLineEdit *>(), QStringLiteral("Enter a valid capacity."),
                                   AppSnackBar::Tone::warning);
        },
        [](QWidget *page) { AppSnackBar::showMessage(page, QStringLiteral("Saved.")); },
    };
    for (const auto &raise : raisers) {
        steps->setCurrentWidget(first);
        // Lets the step change finish before the notice is raised. Otherwise the notice would
        // count as raised during the change, a case with a different outcome that is tested
        // separately below.
        settleNotices();
        raise(first);
        settleNotices();
        ASSERT_EQ(shown().size(), 1);
        EXPECT_EQ(shown().first()->ownerPage(), first);
        steps->setCurrentWidget(second);
        settleNotices();
        EXPECT_TRUE(shown().isEmpty()) << "the message of the first step stays behind with it";
    }

    // A page that is destroyed takes its notice along.
    auto *transient = pageWithFooter(steps, QStringLiteral("transient"));
    steps->addWidget(transient);
    steps->setCurrentWidget(transient);
    settleNotices();
    AppToast::info(transient, QStringLiteral("Draft restored."));
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    // Deletes the page outright, with no step change asked for first. The notice is not a child of
    // the page but of the window, so Qt's parent ownership would not remove it along with the
    // page.
    delete transient;
    settleNotices();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(NoticeLifeTest, ANoticeRaisedAsItsPageCloseStaysWithThePageBelow)
{
    // "Saved" raised by a dialog's body in the step that closes the dialog.
    ResponsiveModal *modal = DesktopModalHelper::open(first, [](ResponsiveModal *) { return new QLabel("form"); });
    settleNotices();
    AppToast::success(modal->body(), QStringLiteral("Storage location added."));
    // No settling between the toast and the close: both happen in one turn of the event loop,
    // which is what makes the notice pass to the page below. In the next test the modal is settled
    // first, and there the notice goes with it.
    modal->closeWith(true);
    settleNotices();
    ASSERT_EQ(shown().size(), 1) << "the confirmation outlives the dialog that raised it";
    EXPECT_EQ(shown().first()->ownerPage(), first);

    // A notice raised just before the step moves on belongs to the new step.
    AppToast::success(first, QStringLiteral("Quality recorded."));
    // Again in the same turn as the toast. The new toast has replaced the storage one, so a single
    // notice is left, and its owner becomes the second step although it was raised from the first.
    steps->setCurrentWidget(second);
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().first()->ownerPage(), second);

    // Once settled, it goes with that step.
    steps->setCurrentWidget(first);
    settleNotices();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(NoticeLifeTest, AModalsNoticeGoesWithTheModal)
{
    ResponsiveModal *modal = DesktopModalHelper::open(first, [](ResponsiveModal *) { return new QLabel("form"); });
    settleNotices();
    AppSnackBar::showToned(modal->body(), QStringLiteral("Enter a reason."), AppSnackBar::Tone::warning);
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    // The notice is raised from the modal's body, yet its owner is the modal itself, so leaving
    // the modal is what ends it.
    EXPECT_EQ(shown().first()->ownerPage(), modal);
    modal->dismiss();
    settleNotices();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(NoticeLifeTest, WindowNoticesGoWhenTheNavigatorChangesPage)
{
    // A separate window is needed because the fixture's window holds a plain stack and no
    // Navigator. The host is a local variable, so it takes its navigator and notices with it when
    // the test ends.
    QWidget host;
    host.resize(900, 600);
    auto *column = new QVBoxLayout(&host);
    auto *navigator = new Navigator(&host);
    column->addWidget(navigator);
    navigator->registerRoute(QStringLiteral("/a"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
    navigator->registerRoute(QStringLiteral("/b"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
    navigator->resetTo(QStringLiteral("/a"));
    host.show();
    settleNotices();
    // Raised on the host window, not on a page inside the navigator, so only the route change can
    // tell this notice that the person has moved on.
    AppSnackBar::showMessage(&host, QStringLiteral("Credit request approved."));
    settleNotices();
    // Counts visible notices under the host, as shown() only looks inside the fixture's window.
    auto visible = [&host] {
        int n = 0;
        for (ToastWidget *t : host.findChildren<ToastWidget *>())
            n += t->isVisible() ? 1 : 0;
        return n;
    };
    ASSERT_EQ(visible(), 1);
    navigator->pushNamed(QStringLiteral("/b"));
    settleNotices();
    EXPECT_EQ(visible(), 0);
}

TEST_F(NoticeLifeTest, AWizardWithoutStackedStepsDismissesItsStepsNotices)
{
    AppSnackBar::showToned(first->findChild<QLineEdit *>(), QStringLiteral("Upload every document."),
                           AppSnackBar::Tone::warning);
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    // No step has changed here, so the stack gives no signal. The results of both calls are read
    // without settling, which means dismissFor has to hide a matching notice before it returns.
    ToastWidget::dismissFor(second);
    EXPECT_EQ(shown().size(), 1) << "only the notices raised from the page go";
    ToastWidget::dismissFor(first);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(NoticeLifeTest, AValidationMessageGoesOnceItsConditionIsMet)
{
    auto *field = first->findChild<QLineEdit *>();
    QWidget *bar = AppSnackBar::showToned(first, QStringLiteral("Enter a valid storage capacity above zero."),
                                          AppSnackBar::Tone::warning);
    // The condition reads the field through a captured pointer, so the field has to outlive the
    // bar. An empty field converts to 0 and does not meet it.
    ToastWidget::dismissWhen(bar, [field] { return field->text().toDouble() > 0; });
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("-"));
    settleNotices();
    EXPECT_EQ(shown().size(), 1) << "a value that still fails keeps the message";
    field->clear();
    // The keys arrive one at a time, so the condition already holds after the first: the text "1"
    // reads as 1, which is above zero.
    QTest::keyClicks(field, QStringLiteral("150000"));
    settleNotices();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(NoticeLifeTest, ANoticeNeverCoversAButtonOrAField)
{
    // 799 lies one pixel below the 800 px at which notices take their fixed desktop width, and 420
    // stands for a narrow window.
    for (const int width : {420, 799, 1000}) {
        window->resize(width, 700);
        settleNotices();
        const std::function<void()> raisers[] = {
            [this] { AppToast::success(first, QStringLiteral("Bag type activated.")); },
            [this] { AppSnackBar::showToned(first, QStringLiteral("Saved."), AppSnackBar::Tone::success); },
            [this] { AppToast::error(first, QString(QStringLiteral("Weighbridge reading did not match. ")).repeated(8)); },
        };
        for (const auto &raise : raisers) {
            // Each raiser replaces the notice of the one before, so nothing has to be dismissed
            // between rounds. The last one repeats its sentence eight times to make a tall notice,
            // the hardest to fit above the footer.
            raise();
            settleNotices();
            ASSERT_EQ(shown().size(), 1) << width;
            // Comparing with an empty list instead of testing isEmpty makes a failure print the
            // entries that were returned.
            EXPECT_EQ(VisualChecks::noticesCovering(window.get(), {first->findChild<QPushButton *>("firstBack"),
                                                                   first->findChild<QPushButton *>("firstNext"),
                                                                   first->findChild<QLineEdit *>()}),
                      QStringList())
                << width;
            EXPECT_TRUE(VisualChecks::noticesOverActions(window.get()).isEmpty()) << width;
        }
        saveSnapshot(window.get(), QStringLiteral("notice_over_footer_%1").arg(width));
    }

    // A footer that appears under a shown notice pushes it up.
    AppToast::info(second, QStringLiteral("Heads up"));
    // The notice was raised for the second page while the first was still current, so it has to be
    // placed anew once the second page's footer comes into view.
    steps->setCurrentWidget(second);
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(VisualChecks::noticesOverActions(window.get()).isEmpty());
}

// A form of captions and fields that fills its scrolling view, over a footer of buttons:
// no gap in it holds a message.
QScrollArea *fullForm(QWidget *page, const QString &name)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(page);
    area->setObjectName(name + QStringLiteral("Scroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto *content = new QWidget;
    auto *fields = new QVBoxLayout(content);
    // Fourteen captions and fourteen fields need more height than the 600 px windows these forms
    // are tested in, so the form scrolls and has no empty band at its end.
    for (int i = 0; i < 14; ++i) {
        fields->addWidget(new QLabel(QStringLiteral("Storage bay %1 capacity").arg(i + 1), content));
        auto *field = new QLineEdit(content);
        field->setObjectName(name + QStringLiteral("Field"));
        fields->addWidget(field);
    }
    area->setWidget(content);
    column->addWidget(area, 1);
    auto *footer = new QWidget(page);
    auto *buttons = new QHBoxLayout(footer);
    auto *save = new QPushButton(QStringLiteral("Register Warehouse"), footer);
    save->setMinimumHeight(54);
    buttons->addWidget(save);
    // The footer is a widget of its own here, unlike the bare layout in pageWithFooter, because
    // keepClear takes a widget.
    ToastWidget::keepClear(footer);
    column->addWidget(footer);
    return area;
}

TEST_F(NoticeLifeTest, ANoticeNeverCoversWhatThePersonReads)
{
    auto *page = new QWidget(steps);
    page->setObjectName(QStringLiteral("form"));
    QScrollArea *area = fullForm(page, QStringLiteral("form"));
    steps->addWidget(page);
    steps->setCurrentWidget(page);
    for (const int width : {420, 1000}) {
        window->resize(width, 600);
        settleNotices();
        AppSnackBar::showToned(page, QStringLiteral("service unavailable"), AppSnackBar::Tone::error);
        settleNotices();
        ASSERT_EQ(shown().size(), 1) << width;
        EXPECT_EQ(VisualChecks::noticesOverReading(window.get()), QStringList()) << width;
        EXPECT_EQ(VisualChecks::noticesOverActions(window.get()), QStringList()) << width;
        // The form gives up the strip the message stands on: what it covered now scrolls.
        ToastWidget *notice = shown().first();
        // The viewport is measured, not the scroll area, since the area keeps its size while its
        // view margins shrink the part that shows the form. QRect's bottom is the last row inside,
        // so a strict "less than" the notice's top means they share no row.
        const QRect view(area->viewport()->mapTo(window.get(), QPoint(0, 0)), area->viewport()->size());
        EXPECT_GT(NoticeSpace::viewMargins(area).bottom(), 0) << width;
        EXPECT_LT(view.bottom(), rectOf(notice).top()) << width;
        saveSnapshot(window.get(), QStringLiteral("notice_over_form_%1").arg(width));
        // Gone, it gives the strip back.
        notice->dismiss();
        settleNotices();
        EXPECT_EQ(NoticeSpace::viewMargins(area).bottom(), 0) << width;
    }

    // A page with room below its texts keeps the message there and its view whole.
    steps->setCurrentWidget(first);
    settleNotices();
    AppToast::success(first, QStringLiteral("Bag type activated."));
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(VisualChecks::noticesOverReading(window.get()), QStringList());
    EXPECT_EQ(NoticeSpace::viewMargins(area).bottom(), 0);
}

// A chip that paints its own words, as status chips and pills do.
class PaintedChip : public QWidget
{
public:
    PaintedChip(const QString &word, QWidget *parent)
        : QWidget(parent)
    {
        // The accessible name is the chip's only copy of its word: paintEvent draws it from there
        // and the test reads it back for its failure text.
        setAccessibleName(word);
        setFixedSize(140, 28);
        // The chip contains no label or field that would show it holds text, so it has to declare
        // itself as something that is read.
        NoticeSpace::markRead(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, accessibleName());
    }
};

TEST_F(NoticeLifeTest, ANoticeKeepsClearOfChipsThatPaintTheirWords)
{
    // A form that fills its view, with a band of chips at its top: the gap around the chips
    // is the only one clear of labels and fields.
    auto *page = new QWidget(steps);
    page->setObjectName(QStringLiteral("chips"));
    QScrollArea *area = fullForm(page, QStringLiteral("chips"));
    // The cast relies on fullForm giving its content a QVBoxLayout. The exact type is needed
    // because insertWidget, used below to put the band first, is not part of QLayout.
    auto *fields = static_cast<QVBoxLayout *>(area->widget()->layout());
    auto *band = new QWidget(area->widget());
    band->setFixedHeight(90);
    auto *row = new QHBoxLayout(band);
    QList<QWidget *> chips;
    for (const QString &word : {QStringLiteral("Scale"), QStringLiteral("Printer"), QStringLiteral("Storage")}) {
        chips.append(new PaintedChip(word, band));
        row->addWidget(chips.last());
    }
    fields->insertWidget(0, band);
    steps->addWidget(page);
    steps->setCurrentWidget(page);
    for (const int width : {420, 1000}) {
        window->resize(width, 600);
        settleNotices();
        AppSnackBar::showToned(page, QStringLiteral("Could not update server records right now."), AppSnackBar::Tone::error);
        settleNotices();
        ASSERT_EQ(shown().size(), 1) << width;
        // Three chips of 140 px need 420 px before spacing and margins, more than the narrow
        // window offers, so the row can run past the view. The comparison therefore uses
        // visibleRect and not the chip's full rectangle.
        for (QWidget *chip : std::as_const(chips))
            EXPECT_FALSE(rectOf(shown().first()).intersects(NoticeSpace::visibleRect(chip, window.get())))
                << width << " " << chip->accessibleName().toStdString();
        EXPECT_EQ(VisualChecks::noticesOverReading(window.get()), QStringList()) << width;
        EXPECT_EQ(VisualChecks::noticesOverActions(window.get()), QStringList()) << width;
        shown().first()->dismiss();
        settleNotices();
    }
}

TEST_F(NoticeLifeTest, WhileAModalIsOpenItsNoticesAreDrawnAboveTheScrimAndClearOfItsButtons)
{
    for (const int width : {600, 1000}) {
        window->resize(width, 700);
        settleNotices();
        ResponsiveModal *modal = DesktopModalHelper::open(first, [](ResponsiveModal *m) {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->addWidget(new QLineEdit(body));
            auto *row = new QWidget(body);
            auto *buttons = new QHBoxLayout(row);
            auto *save = new QPushButton(QStringLiteral("Save"), row);
            save->setObjectName(QStringLiteral("modalSave"));
            save->setMinimumHeight(54);
            QObject::connect(save, &QPushButton::clicked, m, [m] { m->closeWith(true); });
            buttons->addWidget(save);
            column->addWidget(row);
            ResponsiveModal::markActions(row);
            return body;
        });
        settleNotices();
        // A notice of the page under the modal, and then one of the modal itself.
        AppSnackBar::showToned(modal->body(), QStringLiteral("QC recorded: Re-bag"), AppSnackBar::Tone::neutral);
        settleNotices();
        ASSERT_EQ(shown().size(), 1);
        ToastWidget *notice = shown().first();
        // Qt paints siblings in the order of their parent's child list, later ones on top. indexOf
        // gives -1 for an object that is not a direct child, so a notice nested elsewhere would
        // fail this check too.
        const QObjectList &layers = window->children();
        EXPECT_GT(layers.indexOf(notice), layers.indexOf(modal)) << "the notice is drawn over the scrim";
        EXPECT_TRUE(VisualChecks::noticesOverActions(window.get()).isEmpty()) << width;
        // Only the 1000 px round gets here. At 600 px the notice may overlap the dialog's card,
        // but the check above still keeps it off the buttons.
        if (width >= 800) {
            EXPECT_FALSE(rectOf(notice).intersects(rectOf(modal->card()))) << "room enough below the dialog";
        }
        saveSnapshot(window.get(), QStringLiteral("notice_over_modal_%1").arg(width));
        // The modal must be gone before the next width opens its own, or two would lie on top of
        // each other.
        modal->dismiss();
        settleNotices();
    }
}

TEST_F(NoticeLifeTest, ASnackBarActionRunsOnceAndAnUntilDismissedBarStays)
{
    int opened = 0;
    QWidget *bar = AppSnackBar::showWithAction(
        first, QStringLiteral("Lot accepted into Hulling Floor (TR-1). Ready for milling run."), AppSnackBar::Tone::success,
        {QStringLiteral("OPEN HULLING"), [&opened] { ++opened; }, ToastGlyph::checkCircle});
    settleNotices();
    ASSERT_NE(bar, nullptr);
    // The fake clock jumps a minute ahead without waiting. No duration was passed to this bar, so
    // no amount of time should close it.
    clock().advance(60s);
    settleNotices();
    ASSERT_EQ(shown().size(), 1) << "it stays until dismissed or acted on";
    EXPECT_NE(bar->findChild<QToolButton *>(QStringLiteral("toastClose")), nullptr);
    EXPECT_NE(bar->findChild<ToastIcon *>(QStringLiteral("toastIcon")), nullptr);
    auto *action = bar->findChild<QPushButton *>(QStringLiteral("toastAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("OPEN HULLING"));
    // Measured before the click, because the bar and its button may be deleted once the action has
    // run and events have settled.
    const QRect actionRect = rectOf(action);
    EXPECT_TRUE(rectOf(bar).contains(actionRect)) << "the action shows whole inside the bar";
    saveSnapshot(window.get(), QStringLiteral("snack_bar_action"));
    // One click has to do two things: run the callback, which counts in opened, and take the bar
    // away.
    action->click();
    settleNotices();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(shown().isEmpty());

    // With a time, the action bar goes when its time is up.
    AppSnackBar::showWithAction(first, QStringLiteral("Undo?"), AppSnackBar::Tone::neutral,
                                {QStringLiteral("UNDO"), [] {}, std::nullopt}, 4000ms);
    settleNotices();
    ASSERT_EQ(shown().size(), 1);
    // Here a duration was given, so advancing by exactly 4000 ms is enough to close the bar with
    // no click.
    clock().advance(4000ms);
    settleNotices();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(opened, 1);
}

} // namespace
