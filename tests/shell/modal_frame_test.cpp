/*
 * Opens modals over plain windows of a chosen size and measures the result: the height and shape
 * of the card, whether it is a dialog or a sheet, dragging, the action row, and how a ModalDialog
 * closes. DesktopModalHelper::open() takes a builder for the body and the options, and returns the
 * modal that the tests then question. Layout and deletion happen through posted events, so a test
 * calls settleModal() after opening, changing or dismissing before it measures or opens the next
 * one. The last tests turn to the visual checks themselves, giving them faulty modals and dialogs
 * that they must report and sound ones that they must not.
 */
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "widgets/modal_dialog.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QRegion>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <functional>
#include <optional>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Fitting a card or closing a modal can post further events, so one pass is not enough; a later
// round takes what an earlier one left. The deferred deletions are sent by hand because
// processEvents() leaves deleteLater() objects alive when no event loop is running.
void settleModal()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Geometry is relative to the parent, so widgets from different levels of the modal can be
// compared only after mapping both to the window.
QRect inWindow(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// A form of `rows` fields' worth of text and a marked row of two buttons at its end.
QWidget *formBody(int rows, QWidget **actions = nullptr)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 8);
    for (int i = 0; i < rows; ++i)
        column->addWidget(new QLabel(QStringLiteral("Grade allocation %1").arg(i + 1), body));
    auto *row = new QWidget(body);
    row->setObjectName(QStringLiteral("formActions"));
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), row);
    cancel->setObjectName(QStringLiteral("formCancel"));
    auto *confirm = new QPushButton(QStringLiteral("Confirm grade outputs and release"), row);
    confirm->setObjectName(QStringLiteral("formConfirm"));
    confirm->setMinimumHeight(54);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm, 1);
    column->addWidget(row);
    // The mark is what makes the modal keep this row in view below the scrolling body and return
    // it from actionRow(). Without it the buttons scroll away with the rows, as the visual check
    // test further down shows.
    ResponsiveModal::markActions(row);
    if (actions)
        *actions = row;
    return body;
}

TEST(ModalFrameTest, AtItsHeightCapTheCardKeepsItsCornersAndItsActionsInView)
{
    for (const int width : {600, 1000}) {
        QWidget window;
        window.resize(width, 600);
        window.show();
        ResponsiveModalOptions options;
        options.title = QStringLiteral("Final Quality & Release Inspection");
        ResponsiveModal *modal = DesktopModalHelper::open(&window, [](ResponsiveModal *) { return formBody(60); }, options);
        settleModal();
        // The two widths lie on either side of the 800 pixel breakpoint. In a window 600 high the
        // dialog is capped at int(600 * 0.85) = 510 and the sheet at int(600 * 0.88) = 528; sixty
        // rows need more than either, so the card must be exactly that high.
        const bool dialog = width >= 800;
        QFrame *card = modal->card();
        EXPECT_EQ(card->height(), int(600 * (dialog ? 0.85 : 0.88))) << width << ": capped";

        // The action row stays whole inside the card, under the scrolling body.
        ASSERT_NE(modal->actionRow(), nullptr);
        auto *confirm = modal->findChild<QPushButton *>(QStringLiteral("formConfirm"));
        ASSERT_TRUE(confirm && confirm->isVisible());
        EXPECT_TRUE(inWindow(card).contains(inWindow(confirm))) << width;
        EXPECT_LE(inWindow(confirm).bottom(), inWindow(card).bottom() - 12) << width << ": not flush with the edge";
        auto *scroll = qobject_cast<QScrollArea *>(modal->bodyViewport());
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << width << ": the body scrolls";
        EXPECT_GE(inWindow(confirm).top(), inWindow(scroll).bottom()) << width;

        // The rounded corners clip whatever the body paints: none of its corners shows.
        const QRegion shape = card->mask();
        // A widget without a mask returns an empty region, which contains no point at all. The
        // corner checks below would then pass for a dialog that clips nothing, so this has to be
        // asserted first.
        ASSERT_FALSE(shape.isEmpty()) << width;
        const QRect box = card->rect();
        EXPECT_FALSE(shape.contains(box.topLeft())) << width;
        EXPECT_FALSE(shape.contains(box.topRight())) << width;
        EXPECT_EQ(shape.contains(box.bottomLeft()), !dialog) << width << ": the sheet's bottom stays square";
        EXPECT_EQ(shape.contains(box.bottomRight()), !dialog) << width;
        EXPECT_TRUE(shape.contains(box.center())) << width;
        saveSnapshot(&window, QStringLiteral("modal_at_cap_%1").arg(width));
        modal->dismiss();
        settleModal();
    }
}

TEST(ModalFrameTest, ADialogIsAsTallAsItsContentUpToItsCap)
{
    QWidget window;
    window.resize(1000, 800);
    window.show();

    // A short form: far below the cap, not stretched to it.
    ResponsiveModal *shortForm = DesktopModalHelper::open(&window, [](ResponsiveModal *) { return formBody(2); });
    settleModal();
    // The cap in this window is int(800 * 0.85) = 680, so a card under 250 was sized by its two
    // rows and buttons. The next check guards the other side: it must not be squeezed below what
    // its layout needs.
    EXPECT_LT(shortForm->card()->height(), 250);
    EXPECT_GE(shortForm->card()->height(), shortForm->card()->layout()->minimumSize().height());
    shortForm->dismiss();
    settleModal();

    // A body that scrolls on its own shows all of its content when there is room: it is
    // never collapsed to its scroll area's guess, whether or not it asked not to stretch.
    for (const bool expandBody : {true, false}) {
        SCOPED_TRACE(expandBody);
        ResponsiveModalOptions titled;
        titled.title = QStringLiteral("QC history");
        titled.expandBody = expandBody;
        ResponsiveModal *history = DesktopModalHelper::open(&window, [](ResponsiveModal *) {
            // Here the body is itself a scroll area, whose own size hint says little about the 480
            // pixels its list needs. The list fits under the cap of 680, so the card has to grow
            // to it.
            auto *scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            auto *list = new QWidget;
            list->setMinimumHeight(480);
            scroll->setWidget(list);
            return scroll;
        }, titled);
        settleModal();
        EXPECT_GE(history->card()->height(), 480);
        EXPECT_LE(history->card()->height(), int(800 * 0.85));
        auto *own = qobject_cast<QScrollArea *>(history->bodyViewport());
        ASSERT_NE(own, nullptr);
        // A scroll bar maximum of 0 means that nothing is left to scroll to, which the height of
        // the card alone would not prove.
        EXPECT_EQ(own->verticalScrollBar()->maximum(), 0) << "all of the list shows";
        EXPECT_GE(own->height(), 480);
        history->dismiss();
        settleModal();
    }

    // A body that grows after it opened (a list that loaded) is fitted again.
    QVBoxLayout *rows = nullptr;
    // The builder hands its layout out through rows, so the test can add to the body once the
    // modal is open, as a finished load would.
    ResponsiveModal *loading = DesktopModalHelper::open(&window, [&rows](ResponsiveModal *) {
        auto *body = new QWidget;
        rows = new QVBoxLayout(body);
        rows->addWidget(new QLabel(QStringLiteral("Loading…"), body));
        return body;
    });
    settleModal();
    const int before = loading->card()->height();
    for (int i = 0; i < 8; ++i) {
        auto *card = new QLabel(QStringLiteral("Pre-shipment inspection"), rows->parentWidget());
        card->setMinimumHeight(40);
        rows->addWidget(card);
    }
    settleModal();
    // Eight labels of at least 40 pixels add 320 or more. The window allows 680, so the cap does
    // not cut the growth short and hide a card that was not fitted again.
    EXPECT_GE(loading->card()->height(), before + 8 * 40);
    loading->dismiss();
    settleModal();
}

TEST(ModalFrameTest, SizesAndBreakpointsFollowTheOptions)
{
    QWidget window;
    window.resize(850, 700);
    window.show();
    // maxHeight is compared for equality: a form of eighty rows is taller than any cap listed, so
    // the card's height is the cap itself.
    struct Case {
        const char *name;
        ResponsiveModalOptions options;
        ResponsiveModal::Form form;
        int maxHeight;
    };
    ResponsiveModalOptions ninety;
    ninety.desktopMaxHeight = 0.9;
    ResponsiveModalOptions from900;
    from900.desktopMinWindowWidth = 900;
    ResponsiveModalOptions workstation;
    workstation.alwaysDialog = true;
    workstation.desktopMinWindowWidth = 900;
    // The window is 850 wide: past the default breakpoint, short of 900. So asking for a dialog
    // from 900 gives a sheet, unless alwaysDialog is set, which wins over the breakpoint. With a
    // height of 700 the caps come to 595, 630, 616 and 595.
    const Case cases[] = {
        {"default", {}, ResponsiveModal::Form::dialog, int(700 * 0.85)},
        {"capped at 90 %", ninety, ResponsiveModal::Form::dialog, int(700 * 0.9)},
        {"dialog from 900", from900, ResponsiveModal::Form::sheet, int(700 * 0.88)},
        {"embedded in a workstation", workstation, ResponsiveModal::Form::dialog, int(700 * 0.85)},
    };
    for (const Case &c : cases) {
        ResponsiveModal *modal = DesktopModalHelper::open(&window, [](ResponsiveModal *) { return formBody(80); }, c.options);
        settleModal();
        EXPECT_EQ(modal->form(), c.form) << c.name;
        EXPECT_EQ(modal->card()->height(), c.maxHeight) << c.name;
        modal->dismiss();
        settleModal();
    }
}

TEST(ModalFrameTest, ASheetOfASetExtentOpensAtItAndIsDraggedBetweenItsBounds)
{
    QWidget window;
    window.resize(600, 800);
    window.show();
    ResponsiveModalOptions options;
    // The three shares are the opening, lowest and highest extent. Of a window 800 high they make
    // 600, 400 and 720 pixels, the numbers checked below.
    options.sheetExtent = SheetExtent{0.75, 0.5, 0.9};
    bool closed = false;
    ResponsiveModal *sheet = DesktopModalHelper::open(&window, [](ResponsiveModal *) { return formBody(3); }, options);
    // The end is noted through the signal, so the last check need not touch the sheet after it has
    // closed.
    QObject::connect(sheet, &ResponsiveModal::finished, [&closed] { closed = true; });
    settleModal();
    ASSERT_EQ(sheet->form(), ResponsiveModal::Form::sheet);
    EXPECT_EQ(sheet->card()->height(), 600) << "opens at 75 % whatever its content";
    // QRect::bottom() is the last row inside the rectangle: the card starts at 200 and is 600
    // high, which gives 200 + 600 - 1 = 799.
    EXPECT_EQ(sheet->card()->geometry().bottom(), 799);

    // Negative distances go up. 600 + 300 would be 900, so the card is held at 720.
    sheet->moveDrag(-300);
    EXPECT_EQ(sheet->card()->height(), 720) << "dragged up, it stops at 90 %";
    sheet->releaseDrag(-300);
    EXPECT_EQ(sheet->card()->height(), 720);
    // 720 - 320 lands exactly on the lower bound of 400. Reaching the bound is not yet a pull
    // below it, so the sheet stays open.
    sheet->releaseDrag(320);
    EXPECT_EQ(sheet->card()->height(), 400) << "dragged down, it stops at 50 %";
    EXPECT_FALSE(closed);
    sheet->moveDrag(60);
    EXPECT_EQ(sheet->card()->height(), 400);
    // Past the bound the height no longer changes and the card moves instead: its top goes from
    // 800 - 400 = 400 to 460, with its lower part out of the window.
    EXPECT_EQ(sheet->card()->y(), 800 - 400 + 60) << "below its lower bound it slides down";
    sheet->releaseDrag(40);
    EXPECT_FALSE(closed) << "a short pull below the bound springs back";
    EXPECT_EQ(sheet->card()->y(), 400);
    // Releasing at 40 springs back and at 120 closes, so the limit lies somewhere between the two;
    // the test does not fix it more closely.
    sheet->releaseDrag(120);
    EXPECT_TRUE(closed) << "a long pull below the bound closes the sheet";
    settleModal();
}

TEST(ModalFrameTest, TheButtonsOfAnActionRowShareOneWidth)
{
    for (const int width : {600, 1000}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 700);
        window.show();
        ResponsiveModalOptions options;
        options.title = QStringLiteral("Share document");
        ResponsiveModal *modal = DesktopModalHelper::open(&window, [](ResponsiveModal *m) {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->addWidget(new QLabel(QStringLiteral("Kavendu_Waybill_WB_9.pdf"), body));
            // The two captions differ much in length, so equal widths can come only from the row
            // and not from the buttons' own size hints.
            auto *cancel = new QPushButton(QStringLiteral("OK"));
            cancel->setObjectName(QStringLiteral("shortButton"));
            cancel->setProperty("kvRole", "secondary");
            auto *save = new QPushButton(QStringLiteral("Save a copy…"));
            save->setObjectName(QStringLiteral("longButton"));
            // No markActions() call is needed for this row: built by ModalLook::actionRow(), it is
            // found through modal->actionRow() below all the same.
            column->addWidget(ModalLook::actionRow({cancel, save}, m, body));
            return body;
        }, options);
        settleModal();
        ASSERT_NE(modal->actionRow(), nullptr) << "the row stays in view under the body";
        auto *shortButton = modal->findChild<QPushButton *>(QStringLiteral("shortButton"));
        auto *longButton = modal->findChild<QPushButton *>(QStringLiteral("longButton"));
        ASSERT_TRUE(shortButton && longButton);
        EXPECT_EQ(shortButton->width(), longButton->width());
        EXPECT_GE(shortButton->width(), ModalLook::kActionMinWidth);
        EXPECT_LT(shortButton->x(), longButton->x()) << "the main action comes last";
        const QWidget *row = longButton->parentWidget();
        // In a sheet the two widths and the gap of 12 between them fill the row. In a dialog the
        // buttons keep to the end, where the last one's right() equals the row's width less one,
        // since QRect counts its last column as inside.
        if (width < 800)
            EXPECT_EQ(shortButton->width() + longButton->width() + 12, row->width()) << "a sheet's buttons span its row";
        else
            EXPECT_EQ(longButton->geometry().right(), row->width() - 1) << "at the dialog's end";
        modal->dismiss();
        settleModal();
    }
}

// A dialog with accept and reject that opens in the shared modal; `refuse` keeps it open
// on reject, as a mandatory step does.
class ProbeDialog : public ModalDialog
{
public:
    ProbeDialog(QWidget *context, bool refuse) : ModalDialog(context, titled()), m_refuse(refuse)
    {
        auto *column = new QVBoxLayout(this);
        auto *ok = new QPushButton(QStringLiteral("Confirm"), this);
        ok->setObjectName(QStringLiteral("probeConfirm"));
        connect(ok, &QPushButton::clicked, this, &ProbeDialog::accept);
        column->addWidget(new QLabel(QStringLiteral("Confirm the handover"), this));
        column->addWidget(ok);
    }
    // The close button and the barrier both end up here, so returning without calling the base
    // keeps the dialog open. accept() is not held back, and neither is a direct call of
    // ModalDialog::done().
    void reject() override
    {
        if (!m_refuse)
            ModalDialog::reject();
    }

private:
    // Static because it is called for the base class's constructor argument, before m_refuse or
    // any other member of this class exists.
    static ResponsiveModalOptions titled()
    {
        ResponsiveModalOptions options;
        options.title = QStringLiteral("Handover");
        return options;
    }
    bool m_refuse;
};

TEST(ModalDialogTest, ADialogOpensInTheSharedModalAndClosesThroughAcceptOrReject)
{
    QWidget window;
    window.resize(1000, 700);
    window.show();
    auto *page = new QWidget(&window);
    page->resize(window.size());
    page->show();
    // result counts only where closes is true; in the refused rows it is just a filler, as no
    // finished signal may come at all.
    struct Case {
        const char *name;
        bool refuse;
        std::function<void(ProbeDialog *)> act;
        bool closes;
        int result;
    };
    const Case cases[] = {
        {"its own button", false, [](ProbeDialog *d) { d->findChild<QPushButton *>(QStringLiteral("probeConfirm"))->click(); },
         true, ModalDialog::Accepted},
        {"the close button", false, [](ProbeDialog *d) { d->modal()->findChild<QToolButton *>(QStringLiteral("modalCloseButton"))->click(); },
         true, ModalDialog::Rejected},
        {"the barrier", false, [](ProbeDialog *d) { d->modal()->pressBarrier(); }, true, ModalDialog::Rejected},
        {"a refused close button", true, [](ProbeDialog *d) { d->modal()->findChild<QToolButton *>(QStringLiteral("modalCloseButton"))->click(); },
         false, ModalDialog::Rejected},
        {"a refused barrier", true, [](ProbeDialog *d) { d->modal()->pressBarrier(); }, false, ModalDialog::Rejected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A QPointer turns null when its object is deleted, which is how the test sees that a
        // closed dialog removed itself without reading freed memory.
        QPointer<ProbeDialog> dialog = new ProbeDialog(page, c.refuse);
        EXPECT_FALSE(dialog->isVisible()) << "hidden until it opens";
        // An empty optional keeps "finished was not emitted" apart from any result code. The slot
        // writes to this local by reference, and both branches below end with the dialog gone
        // before the variable leaves its scope.
        std::optional<int> finished;
        QObject::connect(dialog, &ModalDialog::finished, [&finished](int r) { finished = r; });
        dialog->open();
        settleModal();
        ASSERT_NE(dialog->modal(), nullptr);
        // The dialog is now an ordinary child inside the card, so hiding, placing and clipping it
        // are the modal's work.
        EXPECT_FALSE(dialog->isWindow()) << "no window of its own";
        EXPECT_TRUE(dialog->modal()->card()->isAncestorOf(dialog));
        EXPECT_TRUE(dialog->modal()->hasHeader());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(VisualChecks::modalFaults(&window).isEmpty())
            << VisualChecks::modalFaults(&window).join(QLatin1Char('\n')).toStdString();
        c.act(dialog);
        settleModal();
        if (c.closes) {
            EXPECT_EQ(finished, c.result);
            EXPECT_TRUE(dialog.isNull()) << "it deletes itself once closed";
        } else {
            EXPECT_FALSE(finished.has_value());
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(dialog->isVisible());
            // reject() would be refused again, so the test ends the dialog through done(), named
            // with its class to call the base version directly. Otherwise it would still cover the
            // window when the next case opens.
            dialog->ModalDialog::done(ModalDialog::Rejected);
            settleModal();
            EXPECT_TRUE(dialog.isNull());
        }
    }
}

TEST(ModalDialogTest, WaitingForADialogGivesItsResult)
{
    QWidget window;
    window.resize(600, 700);
    window.show();
    auto *dialog = new ProbeDialog(&window, false);
    dialog->open();
    settleModal();
    EXPECT_EQ(dialog->modal()->form(), ResponsiveModal::Form::sheet);
    // Starts at a value that is no dialog result, so a wait that never delivers cannot pass for
    // one.
    int result = -1;
    // The lambda captures nothing on purpose of lifetime: captures live in the lambda object and
    // not in the coroutine's frame. The dialog comes in as a copied pointer, and the referenced
    // result outlives the runTask() call that drives the task.
    auto waiting = [](ModalDialog *d, int &out) -> QCoro::Task<> { out = co_await ModalDialog::waitFor(d); };
    // A zero timer fires once events are processed again, so accept() comes after the wait has
    // begun. Called directly here, it would finish the dialog before anyone waited for it. With
    // the dialog as context, the timer is dropped if the dialog goes first.
    QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
    runTask(waiting(dialog, result));
    EXPECT_EQ(result, ModalDialog::Accepted);
}

TEST(ModalLookChecksTest, AModalWhoseMainButtonScrollsAwayOrThatIsHeldShortIsFound)
{
    QWidget window;
    window.resize(1000, 600);
    window.show();
    // Sixty rows and an unmarked button at the end: at the cap the button scrolls away.
    ResponsiveModal *unmarked = DesktopModalHelper::open(&window, [](ResponsiveModal *) {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        for (int i = 0; i < 60; ++i)
            column->addWidget(new QLabel(QStringLiteral("Grade allocation %1").arg(i + 1), body));
        auto *confirm = new QPushButton(QStringLiteral("Confirm grade outputs"), body);
        confirm->setObjectName(QStringLiteral("unmarkedConfirm"));
        column->addWidget(confirm);
        return body;
    });
    settleModal();
    const QStringList scrolledAway = VisualChecks::modalFaults(&window);
    // Exactly one fault, and it must name the button: a check that reported the rows as well, or
    // something else, would fail here.
    ASSERT_EQ(scrolledAway.size(), 1) << scrolledAway.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(scrolledAway.first().contains(QLatin1String("unmarkedConfirm")));
    unmarked->dismiss();
    settleModal();

    // The same with the row marked: no fault.
    ResponsiveModal *marked = DesktopModalHelper::open(&window, [](ResponsiveModal *) { return formBody(60); });
    // The body has the same sixty rows, and its confirm button is in a marked row this time, so it
    // is the mark that clears the fault and not a shorter form.
    settleModal();
    EXPECT_TRUE(VisualChecks::modalFaults(&window).isEmpty()) << VisualChecks::modalFaults(&window).join(QLatin1Char('\n')).toStdString();
    marked->dismiss();
    settleModal();

    // A card held far below its cap while its own list scrolls.
    ResponsiveModal *held = DesktopModalHelper::open(&window, [](ResponsiveModal *) {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        auto *scroll = new QScrollArea(body);
        scroll->setObjectName(QStringLiteral("heldHistory"));
        scroll->setWidgetResizable(true);
        auto *list = new QWidget;
        list->setMinimumHeight(400);
        scroll->setWidget(list);
        column->addWidget(scroll);
        return body;
    });
    settleModal();
    // Opening fits the card to its content, so the height has to be forced afterwards. The list
    // wants 400 and the cap is int(600 * 0.85) = 510, so at 180 the list scrolls although there is
    // room for a taller card.
    held->card()->setFixedHeight(180);
    settleModal();
    const QStringList heldShort = VisualChecks::modalFaults(&window);
    ASSERT_EQ(heldShort.size(), 1) << heldShort.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(heldShort.first().contains(QLatin1String("heldHistory")));
    held->dismiss();
    settleModal();
}

// A dialog shown as a window of its own is found wherever it opens: by the check of every
// pictured page, and by the watch that fails the test showing it. A dialog in the shared
// modal and the platform's file picker are not.
QDialog *strayDialog = nullptr;

TEST(ModalLookChecksTest, ADialogOfItsOwnWindowIsFoundAndTheSharedModalIsNot)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    // This modal stays open until the end of the test, so the later checks also prove that it is
    // not counted next to the real strays.
    auto *shared = new ModalDialog(&window, ResponsiveModalOptions{});
    (new QVBoxLayout(shared))->addWidget(new QLabel(QStringLiteral("In the shared modal")));
    shared->open();
    settleModal();
    EXPECT_EQ(VisualChecks::strayDialogs(), QStringList());
    EXPECT_EQ(VisualChecks::modalFaults(&window), QStringList());

    strayDialog = new QDialog(&window);
    // The name is set before show() because the expected failure text contains it.
    strayDialog->setObjectName(QStringLiteral("stockDialog"));
    // The macro passes only if the statement records exactly one non-fatal failure with this text
    // in it, and keeps that failure from counting against the test. So the watch has to report
    // during show() itself, not in a later event.
    EXPECT_NONFATAL_FAILURE(strayDialog->show(), "stockDialog (QDialog) is a dialog of its own");
    settleModal();
    const QStringList faults = VisualChecks::modalFaults(&window);
    ASSERT_EQ(faults.size(), 1) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.first().contains(QLatin1String("stockDialog")));
    strayDialog->hide();
    // The window is its parent and would delete it in the end, but it has to be gone before the
    // next check looks for strays.
    delete strayDialog;
    strayDialog = nullptr;
    EXPECT_EQ(VisualChecks::strayDialogs(), QStringList());

    // A window of the dialog type that is no QDialog is one too.
    QWidget sheetWindow(nullptr, Qt::Dialog);
    sheetWindow.setObjectName(QStringLiteral("dialogTypedWindow"));
    // A plain QWidget with the Qt::Dialog window type: the watch must go by the kind of window
    // here, as the class says nothing.
    EXPECT_NONFATAL_FAILURE(sheetWindow.show(), "dialogTypedWindow");
    sheetWindow.hide();

    QFileDialog picker(&window);
    // Without the native dialog Qt shows the picker as a widget window of its own, which the check
    // can see and has to pass over. A native one might leave it nothing to look at.
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.show();
    settleModal();
    EXPECT_EQ(VisualChecks::strayDialogs(), QStringList());
    picker.hide();
    shared->reject();
    settleModal();
}

} // namespace
