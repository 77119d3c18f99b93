// The manager's desk screens offscreen on the fake backend: quarantined coffee, the
// workbench with its hold dialog, the processor registration with its documents step, the
// compliance documents' uploads and the processor notifications.
#include "processing_fixture.h"
#include "services/app_state.h"

#include "navigation/page_registry.h"
#include "screens/processing/compliance_documents.h"
#include "screens/processing/processing_run_card.h"
#include "screens/processing/processing_workbench_screen.h"
#include "screens/processing/processor_notifications_screen.h"
#include "screens/processing/processor_registration_presenter.h"
#include "screens/processing/processor_registration_screen.h"
#include "screens/processing/quarantined_coffee_screen.h"
#include "support/scripted_file_picker.h"
#include "support/visual_checks.h"
#include "widgets/app_error_state_view.h"
#include "widgets/processing/header_pill.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QFile>
#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtGui/QTextDocument>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

namespace {

// A signal spy that waits for the next emission not yet seen: one that came before the
// wait started (a step that needed no round trip) counts as well.
struct DeskSignals {
    // Emissions from before this constructor runs are not recorded, so build the spy before the
    // step whose signal is awaited. Right after show() is early enough for a page's first load in
    // the tests below.
    template <typename Sender, typename Signal>
    DeskSignals(Sender *sender, Signal signal) : spy(sender, signal) {}
    // Claims one emission per call and gives it three seconds to arrive. False means it never
    // came, so callers wrap the call in ASSERT_TRUE.
    bool next()
    {
        // The target is a running total, not "one more from now". If two emissions are already
        // recorded, the first call wants 1 and the second wants 2, and both return at once; the
        // third wants 3 and waits.
        const int want = ++seen;
        // qWaitFor tests the condition before it runs the event loop, so an emission already
        // recorded costs no waiting.
        return QTest::qWaitFor([&] { return spy.count() >= want; }, 3000);
    }
    QSignalSpy spy;
    // Emissions claimed so far. It goes up even when the wait times out, so after a failed next()
    // the following call asks for one emission more.
    int seen = 0;
};

// Holds one screen at a time and gives the tests ways to read it as a user would: visible texts,
// the latest toast, an open dialog. Tests prepare the fake backend's answers first, then show() a
// page and wait on its signals.
class ProcessorDeskScreensTest : public ProcessingFixture
{
protected:
    void SetUp() override
    {
        // Goes first because the state pointer read on the next line comes from the base fixture.
        ProcessingFixture::SetUp();
        AppState *s = state.get();
        // The factory keeps a raw pointer to the state, so the registration must not outlive it;
        // TearDown clears the registry for that reason. A call without processorApplicationId
        // yields an empty id, since a missing map value converts to an empty string.
        PageRegistry::add(QStringLiteral("ComplianceDocuments"), [s](const QVariantMap &values, QWidget *parent) -> QWidget * {
            return new ComplianceDocuments(*s, values.value(QStringLiteral("processorApplicationId")).toString(), parent);
        });
    }
    void TearDown() override
    {
        // The order matters: the screen was built on a reference to the state and the registered
        // factory holds a pointer to it, so both go before the base fixture is torn down.
        screen.reset();
        PageRegistry::clear();
        ProcessingFixture::TearDown();
    }
    // Takes ownership of the widget and returns it with its own type, so a test can call the
    // screen's methods directly.
    template <typename T>
    T *show(T *widget, int width, int height = 900)
    {
        // Deletes the screen shown before. The new one is already constructed by then, so the two
        // overlap briefly, and pointers into the old page are dead from here on. Tests that loop
        // over widths therefore fetch their widgets anew in each pass.
        screen.reset(widget);
        widget->resize(width, height);
        widget->show();
        return widget;
    }
    // Full text of the last visible toast under the current screen, or an empty string when there
    // is none. Toasts of an earlier page do not count, since they are not below this screen.
    QString shownNotice() const
    {
        QString last;
        for (ToastWidget *toast : screen->findChildren<ToastWidget *>())
            if (toast->isVisible())
                last = toast->fullMessage();
        return last;
    }
    // True if a label or header pill has exactly this text and is not hidden within the screen. A
    // substring does not match, and text on a tab that is not current is not found, so tests
    // switch tabs before asking.
    bool showsText(const QString &text) const
    {
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->isVisibleTo(screen.get()) && label->text() == text)
                return true;
        // Pills are asked for their whole label(), which can differ from the shownLabel() they
        // draw. A shortened pill would still match here; the disposal test compares the two.
        for (HeaderPill *pill : screen->findChildren<HeaderPill *>())
            if (pill->isVisibleTo(screen.get()) && pill->label() == text)
                return true;
        return false;
    }
    // Wheels up past the top of `area` `notches` times.
    static void pullDown(QScrollArea *area, int notches)
    {
        for (int i = 0; i < notches; ++i) {
            // A positive vertical angle turns the wheel up, away from the user. One step is 120
            // units, one notch of an ordinary mouse, and NoScrollPhase marks it as a wheel rather
            // than a touchpad gesture.
            QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, QWheelEvent::DefaultDeltasPerStep),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent to the viewport, because that is the widget over which a scroll area receives
            // its wheel events.
            QCoreApplication::sendEvent(area->viewport(), &wheel);
        }
    }
    // Waits for a dialog to appear below the screen and returns it, or null after three seconds.
    // Callers check for null before they use it.
    ResponsiveModal *openModal() const
    {
        // The condition assigns this variable on each try, so the result of the wait itself is not
        // needed.
        ResponsiveModal *modal = nullptr;
        (void)QTest::qWaitFor([&] { return (modal = screen->findChild<ResponsiveModal *>()) != nullptr; }, 3000);
        return modal;
    }
    // Joins the faults of both visual checks into one message, one per line. It is an EXPECT, so
    // the test goes on and later steps still report.
    void expectClean(QWidget *root) const
    {
        const QStringList faults = VisualChecks::pageFaults(root) + VisualChecks::oversizedButtons(root);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
    // One row as the backend lists it. Odd numbers lie in Q-BAY-1 and even ones in Q-BAY-2, so
    // rows 1 to 7 put three lots (2, 4 and 6) in the second bay; the search test relies on that
    // count.
    static QJsonObject quarantined(int i, double kg)
    {
        return QJsonObject{{"rejected_coffee_lot_id", QStringLiteral("R-%1").arg(i)},
                           {"rejected_lot_code", QStringLiteral("REJ-00%1").arg(i)},
                           {"source_lot_code", QStringLiteral("WM-2026-0%1").arg(i)},
                           {"location_code", i % 2 ? "Q-BAY-1" : "Q-BAY-2"},
                           {"available_weight_kg", kg}};
    }
    // Creates a file of the given size in the fixture's temporary place and returns its path. Zero
    // bytes still creates the file. The QFile closes as the function returns, so the content is
    // written out before a picker hands the path on.
    QString writeDocument(const QString &name, qint64 bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'd'));
        return path;
    }

    // Owns the page under test and is the root that the lookup helpers search. It is null until
    // show() is called, so those helpers need a shown page.
    std::unique_ptr<QWidget> screen;
};

// ---- Quarantined coffee ----

TEST_F(ProcessorDeskScreensTest, QuarantineFailedLoadShowsTheErrorNotAClearProtocol)
{
    // Set before the page is built, because the page starts its first load without being asked.
    failRpc("list_quarantined_rejected_coffee");
    auto *page = show(new QuarantinedCoffeeScreen(*state), 1280);
    DeskSignals loaded(page, &QuarantinedCoffeeScreen::loadFinished);
    ASSERT_TRUE(loaded.next());
    ASSERT_NE(page->findChild<AppErrorStateView *>(), nullptr);
    // Presence alone would not do, since findChild also returns hidden widgets.
    EXPECT_TRUE(page->findChild<AppErrorStateView *>()->isVisibleTo(page));
    EXPECT_FALSE(showsText(QStringLiteral("Disposal Protocol: Clear")));
    EXPECT_FALSE(showsText(QStringLiteral("No coffee is currently in quarantine.")));

    // Replaces the failing answer before Retry is pressed, so the second load can succeed on the
    // same page.
    answerList("list_quarantined_rejected_coffee", QJsonArray{quarantined(1, 250)});
    auto *retry = page->findChild<AppErrorStateView *>()->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    // The second loadFinished: the first belonged to the failed load, which announces its end as
    // well.
    ASSERT_TRUE(loaded.next());
    EXPECT_TRUE(showsText(QStringLiteral("Disposal Protocol: Action Pending")));
    // One lot takes the singular and the weight is given in kilograms. The next test has 1050 kg,
    // which the same header gives as 1.05 MT.
    EXPECT_TRUE(showsText(QStringLiteral("1 Isolated Batch (250.0 kg)")));

    // A list read as empty is the clear protocol.
    answerList("list_quarantined_rejected_coffee", {});
    // Reloads without a click, and the header has to go back from the pending state to the clear
    // one.
    page->reload();
    ASSERT_TRUE(loaded.next());
    EXPECT_TRUE(showsText(QStringLiteral("Disposal Protocol: Clear")));
    EXPECT_TRUE(showsText(QStringLiteral("No coffee is currently in quarantine.")));
}

TEST_F(ProcessorDeskScreensTest, QuarantineColumnsHeaderAndSearch)
{
    QJsonArray rows;
    // Seven lots of 150 kg make 1050 kg, the 1.05 MT expected in the header, and seven cards do
    // not divide evenly into three columns.
    for (int i = 1; i <= 7; ++i)
        rows.append(quarantined(i, 150));
    answerList("list_quarantined_rejected_coffee", rows);
    auto *page = show(new QuarantinedCoffeeScreen(*state), 1440);
    DeskSignals loaded(page, &QuarantinedCoffeeScreen::loadFinished);
    ASSERT_TRUE(loaded.next());
    settle();
    EXPECT_TRUE(page->isWideLayout());
    // Cards are dealt across the columns in turn, not filled downwards: lot i goes to column (i -
    // 1) % 3, so lot 4 starts the second row under lot 1 and lot 7 the third.
    const QList<QStringList> three = page->columnsOfCards();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0], (QStringList{"R-1", "R-4", "R-7"}));
    EXPECT_EQ(three[1], (QStringList{"R-2", "R-5"}));
    EXPECT_EQ(three[2], (QStringList{"R-3", "R-6"}));
    EXPECT_TRUE(showsText(QStringLiteral("7 Isolated Batches (1.05 MT)")));
    // The two pills stand in the title's row, the refresh button at its far right.
    const auto rowOf = [page](const char *name) {
        QWidget *w = page->findChild<QWidget *>(QLatin1String(name));
        // A missing widget gives an empty rectangle, whose bottom edge is -1. The vertical checks
        // below then fail, so a renamed widget does not slip through.
        return w ? QRect(w->mapTo(page, QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect title = rowOf("quarantineTitle");
    for (const char *pill : {"quarantineCountPill", "quarantineProtocolPill"}) {
        const QRect box = rowOf(pill);
        // Together with the next check this asks that the vertical extents of pill and title
        // overlap. Equal tops are not required, as the two may differ in height.
        EXPECT_LT(box.top(), title.bottom()) << pill;
        EXPECT_GT(box.bottom(), title.top()) << pill;
        EXPECT_GT(box.left(), title.right()) << pill;
    }
    EXPECT_GT(rowOf("quarantineRefresh").left(), rowOf("quarantineProtocolPill").right());
    saveSnapshot(page, QStringLiteral("quarantined_coffee_1440"));
    expectClean(page);

    // The search narrows the cards, not the header's figures.
    page->setQuery(QStringLiteral("  q-bay-2 "));
    // The page keeps the query trimmed. It is lower case while the rows say Q-BAY-2, so the match
    // also has to ignore case.
    EXPECT_EQ(page->query(), QStringLiteral("q-bay-2"));
    int shown = 0;
    for (const QStringList &column : page->columnsOfCards())
        shown += int(column.size());
    // Lots 2, 4 and 6 lie in that bay. The sum over all columns is compared, so it does not matter
    // how the three are dealt.
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(showsText(QStringLiteral("7 Isolated Batches (1.05 MT)")));
    page->setQuery(QStringLiteral("nowhere"));
    settle();
    // The message quotes the query, which sets it apart from the text for an empty quarantine.
    EXPECT_TRUE(showsText(QStringLiteral("No quarantined lots match \"nowhere\"")));
    page->findChild<QPushButton *>(QStringLiteral("quarantineClearSearch"))->click();
    settle();
    // The clear button has to reset the stored query, not just the cards on show.
    EXPECT_TRUE(page->query().isEmpty());

    // 799 wide: the narrow banner, yet two columns for a content area of 767.
    page->resize(799, 900);
    settle();
    EXPECT_FALSE(page->isWideLayout());
    EXPECT_EQ(page->gridColumns(), 2);
    // The narrow layout does not show the count pill with the total; the banner looked up next
    // stands in its place.
    EXPECT_FALSE(showsText(QStringLiteral("7 Isolated Batches (1.05 MT)")));
    EXPECT_NE(page->findChild<QLabel *>(QStringLiteral("quarantineBanner")), nullptr);
    saveSnapshot(page, QStringLiteral("quarantined_coffee_799"));
    expectClean(page);
}

TEST_F(ProcessorDeskScreensTest, DisposalDialogByWidthRefusesShortReasonsAndSendsTrimmed)
{
    answerList("list_quarantined_rejected_coffee", QJsonArray{quarantined(1, 80)});
    // The backend answers success with a JSON null, so the page must take the status alone as
    // success and not look for fields in the reply.
    m_backend.onRpc(QStringLiteral("dispose_rejected_coffee"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    // One pixel either side of the width at which the page turns wide. The dialog has to behave
    // the same in both.
    for (const int width : {799, 800}) {
        SCOPED_TRACE(width);
        auto *page = show(new QuarantinedCoffeeScreen(*state), width);
        DeskSignals loaded(page, &QuarantinedCoffeeScreen::loadFinished);
        // disposalFinished ends every round below: refused, dismissed and sent. One next()
        // therefore belongs to each dialog opened, and a missing one would shift those that
        // follow.
        DeskSignals done(page, &QuarantinedCoffeeScreen::disposalFinished);
        ASSERT_TRUE(loaded.next());
        settle();
        // The header's pills are never cut short at the narrowest wide window.
        for (HeaderPill *pill : page->findChildren<HeaderPill *>())
            EXPECT_EQ(pill->shownLabel(), pill->label());
        if (width >= 800) {
            // They stand in the title's row, right of it, not on a line of their own.
            auto *title = page->findChild<QLabel *>(QStringLiteral("quarantineTitle"));
            ASSERT_NE(title, nullptr);
            const QRect titleBox(title->mapTo(page, QPoint(0, 0)), title->size());
            const QList<HeaderPill *> pills = {page->findChild<HeaderPill *>(QStringLiteral("quarantineCountPill")),
                                               page->findChild<HeaderPill *>(QStringLiteral("quarantineProtocolPill"))};
            ASSERT_TRUE(pills[0] && pills[1]);
            for (HeaderPill *pill : pills) {
                const QRect box(pill->mapTo(page, QPoint(0, 0)), pill->size());
                // With the check below this places the pill: it starts no further left than the
                // title's right edge, and its middle lies within the title's height.
                EXPECT_GE(box.left(), titleBox.right()) << pill->label().toStdString();
                EXPECT_TRUE(box.center().y() >= titleBox.top() && box.center().y() <= titleBox.bottom())
                    << pill->label().toStdString();
            }
        }
        // The fake backend keeps its calls across both widths, so counts are compared with this
        // start value: 0 in the first pass and 1 in the second, after the first pass has sent its
        // disposal.
        const qsizetype before = rpcCalls(QStringLiteral("dispose_rejected_coffee")).size();

        page->findChild<QPushButton *>(QStringLiteral("quarantineDispose"))->click();
        ResponsiveModal *modal = openModal();
        ASSERT_NE(modal, nullptr);
        // A dialog at any width; its Cancel is the way out, no close cross.
        EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
        EXPECT_TRUE(modal->hasHeader());
        EXPECT_TRUE(modal->findChildren<QToolButton *>().isEmpty());
        // Six characters as typed, but two once trimmed, which is below the minimum of three. This
        // shows the length is taken after trimming.
        modal->findChild<QPlainTextEdit *>(QStringLiteral("disposalReason"))->setPlainText(QStringLiteral("  ab  "));
        // The typed reason survives a press beside the dialog.
        QPointer<ResponsiveModal> typed(modal);
        modal->pressBarrier();
        // Gives a dialog that wrongly reacts to the press time to go away. The QPointer turns null
        // if it is deleted, so the next check does not touch freed memory.
        QTest::qWait(150);
        ASSERT_TRUE(typed && typed->isVisible());
        modal->findChild<QPushButton *>(QStringLiteral("disposalConfirm"))->click();
        // The refusal also ends the action, so the button has to be pressed again to get another
        // dialog.
        ASSERT_TRUE(done.next());
        EXPECT_EQ(shownNotice(), QStringLiteral("Enter a disposal reason of at least 3 characters."));
        EXPECT_EQ(rpcCalls(QStringLiteral("dispose_rejected_coffee")).size(), before);

        // Dismissed by a press beside it before anything is typed: nothing sent.
        page->findChild<QPushButton *>(QStringLiteral("quarantineDispose"))->click();
        modal = openModal();
        ASSERT_NE(modal, nullptr);
        modal->pressBarrier();
        // Dismissing counts as a finished disposal too, though it sends no request.
        ASSERT_TRUE(done.next());
        EXPECT_EQ(rpcCalls(QStringLiteral("dispose_rejected_coffee")).size(), before);

        page->findChild<QPushButton *>(QStringLiteral("quarantineDispose"))->click();
        modal = openModal();
        ASSERT_NE(modal, nullptr);
        // The refusal shown last time stands until the new reason passes, then goes.
        EXPECT_EQ(shownNotice(), QStringLiteral("Enter a disposal reason of at least 3 characters."));
        // "mould" has five characters after trimming, so the reason passes while it is being
        // entered. The old refusal has to vanish here, before Confirm is pressed.
        modal->findChild<QPlainTextEdit *>(QStringLiteral("disposalReason"))->setPlainText(QStringLiteral("  mould  "));
        settle();
        EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
        if (width == 800)
            saveSnapshot(page, QStringLiteral("quarantine_disposal_800"));
        modal->findChild<QPushButton *>(QStringLiteral("disposalConfirm"))->click();
        ASSERT_TRUE(done.next());
        const QList<QJsonObject> calls = rpcCalls(QStringLiteral("dispose_rejected_coffee"));
        // Exactly one request for the three dialogs of this pass: the refused and the dismissed
        // one added none.
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.last().value("p_reason").toString(), QStringLiteral("mould"));
        EXPECT_EQ(calls.last().value("p_rejected_coffee_lot_id").toString(), QStringLiteral("R-1"));
        EXPECT_EQ(shownNotice(), QStringLiteral("Lot disposal logged successfully."));
    }
}

// ---- Workbench ----

TEST_F(ProcessorDeskScreensTest, WorkbenchTabsFailedLoadsAndRunColumns)
{
    // All three sources fail on the first load. This function keeps failing until answerList
    // replaces it further down, while each failNext names a single request path to answer with an
    // error.
    failRpc("list_scoped_issued_processing_transfers");
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "lots unavailable"}}), QStringLiteral("/rest/v1/aggregate_lots"));
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "queue unavailable"}}),
                       QStringLiteral("/rest/v1/internal_lot_transfers"));
    auto *page = show(new ProcessingWorkbenchScreen(*state, false, 2), 1280);
    DeskSignals loaded(page, &ProcessingWorkbenchScreen::loadsFinished);
    ASSERT_TRUE(loaded.next());
    settle();
    // The last constructor argument picks the tab to open, counted from zero.
    EXPECT_EQ(page->currentTab(), 2);
    // Drawn as "Quality & Releases" ("&&" is one ampersand, not a mnemonic).
    EXPECT_EQ(page->findChild<QTabBar *>()->tabText(2), QStringLiteral("Quality && Releases"));
    // Both loads failed: error cards, never the empty texts.
    EXPECT_EQ(page->findChildren<AppErrorStateView *>().size(), 3);
    EXPECT_FALSE(showsText(QStringLiteral("No lots awaiting quality approval.")));

    // Retry replaces both loads.
    for (int i = 1; i <= 5; ++i)
        addRow(QStringLiteral("aggregate_lots"), floorLot(QByteArray::number(i).constData(), "processing_wip"));
    // A held lot belongs to the quality tab. It is there to show that the runs tab leaves it out:
    // six lots are stored, yet five run cards are expected.
    addRow(QStringLiteral("aggregate_lots"), floorLot("H", "held"));
    // The progress names an input weight and nothing else. That leaves the cards without a next
    // stage or a history, which the checks on the button text and the chips need.
    m_backend.onRpc(QStringLiteral("get_primary_processing_lot_progress"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"accepted_input_weight_kg", 500}}); });
    answerList("list_scoped_issued_processing_transfers", QJsonArray{QJsonObject{{"transfer_id", "T-1"}}});
    // One Retry is pressed although three error cards stand, and all of them have to be gone
    // afterwards.
    page->findChildren<AppErrorStateView *>().first()->findChild<QPushButton *>()->click();
    ASSERT_TRUE(loaded.next());
    settle();
    EXPECT_TRUE(page->findChildren<AppErrorStateView *>().isEmpty());
    // The text has to be on the current tab for showsText to find it.
    page->setCurrentTab(0);
    // A transfer without its lot row is titled "Lot".
    EXPECT_TRUE(showsText(QStringLiteral("Lot")));
    page->setCurrentTab(1);

    struct Width {
        int width;
        int columns;
    };
    // Each pair holds the last width with one column count and the first width with the next, so a
    // limit that is off by a pixel fails. The page is left at 1350 wide, and the checks on three
    // columns after the loop depend on that.
    for (const Width w : {Width{749, 1}, Width{750, 2}, Width{1349, 2}, Width{1350, 3}}) {
        SCOPED_TRACE(w.width);
        page->resize(w.width, 900);
        settle();
        EXPECT_EQ(page->activeRunColumns(), w.columns);
    }
    // The floor's run cards, without hover: a lot whose progress names no next stage and
    // holds no history reads "Continue processing" and shows no stages chip.
    const QList<ProcessingRunCard *> cards = page->findChildren<ProcessingRunCard *>();
    // Five cards for lots 1 to 5, without the held lot.
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards.first()->actionButton()->text(), QStringLiteral("Continue processing"));
    EXPECT_TRUE(cards.first()->chipTexts().filter(QStringLiteral("stages complete")).isEmpty());
    EXPECT_FALSE(cards.first()->hoverEnabled());
    const QList<QStringList> columns = page->runColumns();
    ASSERT_EQ(columns.size(), 3);
    // Newest first: lot 5 … lot 1; dealt in turn.
    EXPECT_EQ(columns[0].size(), 2);
    EXPECT_EQ(columns[1].size(), 2);
    EXPECT_EQ(columns[2].size(), 1);
    page->setCurrentTab(1);
    saveSnapshot(page, QStringLiteral("workbench_runs_1350"));
    expectClean(page);

    // Pulling any tab down past its top reloads both lists; two notches are not a pull.
    const qsizetype reads = m_backend.requestsTo(QStringLiteral("/rest/v1/aggregate_lots")).size();
    // The search goes through the runs tab first, so that it returns the scroll area of the tab on
    // show.
    auto *scroll = qobject_cast<QScrollArea *>(page->findChild<QWidget *>(QStringLiteral("workbenchRuns"))
                                                   ->findChild<QScrollArea *>(QStringLiteral("workbenchTabScroll")));
    ASSERT_NE(scroll, nullptr);
    pullDown(scroll, 2);
    // Gives an unwanted reload time to send its request before the count is compared.
    settle();
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/aggregate_lots")).size(), reads);
    // One notch after the earlier two makes three, and that starts the reload. The pull therefore
    // adds up across the pause between the two calls.
    pullDown(scroll, 1);
    ASSERT_TRUE(loaded.next());
    EXPECT_GT(m_backend.requestsTo(QStringLiteral("/rest/v1/aggregate_lots")).size(), reads);
    // One call each for the failed first load, the retry and the pull. Failed calls are counted as
    // well.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_scoped_issued_processing_transfers")).size(), 3);
}

TEST_F(ProcessorDeskScreensTest, WorkbenchHandoffDecisionsReloadAndFailuresKeepTheList)
{
    // The transfer carries its lot row, so it is titled by the lot code. This answer never
    // changes, so T-7 is still listed after it has been accepted and the Reject button is there
    // for the second half.
    answerList("list_scoped_issued_processing_transfers",
               QJsonArray{QJsonObject{{"transfer_id", "T-7"}, {"aggregate_lots", QJsonObject{{"lot_code", "LOT-7"}}}}});
    m_backend.onRpc(QStringLiteral("accept_lot_for_processing"), [](const QJsonObject &p) {
        // Both buttons call the same function and differ in p_accept. P0001 is the code PostgreSQL
        // gives an exception raised by a function.
        if (!p.value("p_accept").toBool())
            return FakeReply::json(400, QJsonObject{{"message", "Transfer already decided"}, {"code", "P0001"}});
        // The lot comes back ready for dispatch instead of entering processing, and the page has
        // to choose its notice by this status.
        return FakeReply::json(200, QJsonObject{{"status", "parchment_ready_for_dispatch"}});
    });
    auto *page = show(new ProcessingWorkbenchScreen(*state, true, 0), 1000);
    DeskSignals loaded(page, &ProcessingWorkbenchScreen::loadsFinished);
    DeskSignals done(page, &ProcessingWorkbenchScreen::actionFinished);
    ASSERT_TRUE(loaded.next());
    EXPECT_TRUE(showsText(QStringLiteral("LOT-7")));
    // Both halves compare with this value: accepting adds one read, and the refused rejection adds
    // none.
    const qsizetype reads = rpcCalls(QStringLiteral("list_scoped_issued_processing_transfers")).size();

    page->findChild<QPushButton *>(QStringLiteral("workbenchAccept"))->click();
    ASSERT_TRUE(done.next());
    EXPECT_EQ(shownNotice(), QStringLiteral("This facility does not hull dry parchment. The lot is ready for mill dispatch."));
    // The reload follows the finished action, so the two signals are awaited in that order.
    ASSERT_TRUE(loaded.next());
    EXPECT_EQ(rpcCalls(QStringLiteral("list_scoped_issued_processing_transfers")).size(), reads + 1);
    EXPECT_EQ(rpcCalls(QStringLiteral("accept_lot_for_processing")).constLast().value("p_transfer").toString(),
              QStringLiteral("T-7"));

    // A refused rejection shows the backend's text and reloads nothing.
    page->findChild<QPushButton *>(QStringLiteral("workbenchReject"))->click();
    ASSERT_TRUE(done.next());
    // Checks for the backend's sentence inside the notice, leaving the words around it free.
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("Transfer already decided"))) << shownNotice().toStdString();
    // Without this pause a wrongly started reload might not have reached the backend when the
    // calls are counted.
    settle();
    EXPECT_EQ(rpcCalls(QStringLiteral("list_scoped_issued_processing_transfers")).size(), reads + 1);
}

TEST_F(ProcessorDeskScreensTest, HoldResolutionChecksTheInputAndSendsOneReference)
{
    // The lot stays in the table as held for the whole test, so the page of the second width finds
    // the same lot to decide on.
    addRow(QStringLiteral("aggregate_lots"), floorLot("H", "held"));
    m_backend.onRpc(QStringLiteral("resolve_processed_lot_hold"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "processing_wip"}}); });
    for (const int width : {799, 800}) {
        SCOPED_TRACE(width);
        auto *page = show(new ProcessingWorkbenchScreen(*state, true, 2), width);
        DeskSignals loaded(page, &ProcessingWorkbenchScreen::loadsFinished);
        DeskSignals done(page, &ProcessingWorkbenchScreen::actionFinished);
        ASSERT_TRUE(loaded.next());
        EXPECT_TRUE(showsText(QStringLiteral("This lot is held and needs a manager decision.")));
        // Taken per width, since calls from the first pass stay recorded. Every dialog before the
        // last one has to leave the count at this value.
        const qsizetype before = rpcCalls(QStringLiteral("resolve_processed_lot_hold")).size();
        // The whole row leads to the decision.
        auto *heldRow = page->findChild<QFrame *>(QStringLiteral("workbenchHeldRow"));
        ASSERT_NE(heldRow, nullptr);
        // Clicks near the left end of the row at mid height. The row's pointer is kept for all
        // openings, so it may be used only while the list is not rebuilt; the decision that goes
        // through therefore comes last.
        const auto open = [heldRow] { QTest::mouseClick(heldRow, Qt::LeftButton, {}, QPoint(20, heldRow->height() / 2)); };

        // Closed by its close control: nothing sent, nothing shown.
        // A dialog at any width, with its close cross.
        open();
        ResponsiveModal *modal = openModal();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
        EXPECT_TRUE(modal->hasHeader());
        modal->dismiss();
        // actionFinished also fires when the dialog is closed without a decision. Each open() is
        // paired with one next().
        ASSERT_TRUE(done.next());
        EXPECT_TRUE(shownNotice().isEmpty());

        // A press beside the untouched dialog closes it; once something is typed it does not.
        open();
        modal = openModal();
        ASSERT_NE(modal, nullptr);
        modal->pressBarrier();
        ASSERT_TRUE(done.next());
        open();
        QPointer<ResponsiveModal> typed(openModal());
        ASSERT_NE(typed, nullptr);
        // Typed key by key, so the dialog sees the input as a user would make it.
        QTest::keyClicks(typed->findChild<QLineEdit *>(QStringLiteral("holdEvidence")), QStringLiteral("QA-9"));
        typed->pressBarrier();
        QTest::qWait(150);
        ASSERT_TRUE(typed && typed->isVisible());
        EXPECT_EQ(typed->findChild<QLineEdit *>(QStringLiteral("holdEvidence"))->text(), QStringLiteral("QA-9"));
        // An explicit close works even with text typed; it is the press beside the dialog that is
        // ignored.
        typed->dismiss();
        ASSERT_TRUE(done.next());
        EXPECT_EQ(rpcCalls(QStringLiteral("resolve_processed_lot_hold")).size(), before);

        // Two characters in blanks: refused.
        open();
        modal = openModal();
        // The evidence below is valid, so the refusal can come from the reason alone: "ok" has two
        // characters after trimming.
        modal->findChild<QLineEdit *>(QStringLiteral("holdReason"))->setText(QStringLiteral("  ok  "));
        modal->findChild<QLineEdit *>(QStringLiteral("holdEvidence"))->setText(QStringLiteral("QA-1"));
        modal->findChild<QPushButton *>(QStringLiteral("holdConfirm"))->click();
        ASSERT_TRUE(done.next());
        EXPECT_EQ(shownNotice(), QStringLiteral("A reason and evidence reference are required."));
        EXPECT_EQ(rpcCalls(QStringLiteral("resolve_processed_lot_hold")).size(), before);

        open();
        modal = openModal();
        // The third entry of the list, which has to reach the backend as cancel_dispose.
        modal->findChild<QComboBox *>(QStringLiteral("holdDecision"))->setCurrentIndex(2);
        modal->findChild<QLineEdit *>(QStringLiteral("holdReason"))->setText(QStringLiteral(" mould found "));
        settle();
        // A reason alone does not meet the refusal's condition; the evidence as well does.
        EXPECT_EQ(shownNotice(), QStringLiteral("A reason and evidence reference are required."));
        // The blanks around the reference have to be gone in the request, where it is compared
        // without them.
        modal->findChild<QLineEdit *>(QStringLiteral("holdEvidence"))->setText(QStringLiteral("  https://docs/qa-7  "));
        settle();
        EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
        if (width == 800)
            saveSnapshot(page, QStringLiteral("workbench_hold_800"));
        modal->findChild<QPushButton *>(QStringLiteral("holdConfirm"))->click();
        ASSERT_TRUE(done.next());
        const QList<QJsonObject> calls = rpcCalls(QStringLiteral("resolve_processed_lot_hold"));
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.last().value("p_action").toString(), QStringLiteral("cancel_dispose"));
        EXPECT_EQ(calls.last().value("p_reason").toString(), QStringLiteral("mould found"));
        EXPECT_EQ(calls.last().value("p_lot").toString(), QStringLiteral("H"));
        // The single field is sent as an array holding one object with the key "reference", not as
        // a plain string.
        EXPECT_EQ(calls.last().value("p_evidence").toArray(), (QJsonArray{QJsonObject{{"reference", "https://docs/qa-7"}}}));
    }
}

// ---- Processor registration ----

namespace {

// Whether the registration form stands in two columns, read from where its fields are:
// country beside the legal name, county beside the licence, a 260 wide action button.
void expectRegistrationColumns(QWidget *page, bool twoColumns)
{
    // Fields are looked up by object name, so renaming one fails here. The ASSERT below leaves
    // this helper only; the calling test goes on with its next step.
    auto *country = page->findChild<QComboBox *>(QStringLiteral("registrationCountry"));
    auto *legalName = page->findChild<QLineEdit *>(QStringLiteral("registrationLegalName"));
    auto *licence = page->findChild<QLineEdit *>(QStringLiteral("registrationLicence"));
    auto *jurisdiction = page->findChild<QLineEdit *>(QStringLiteral("registrationJurisdiction"));
    auto *action = page->findChild<QPushButton *>(QStringLiteral("registrationAction"));
    ASSERT_TRUE(country && legalName && licence && jurisdiction && action);
    // The fields may sit in different containers, so their positions are compared in the page's
    // coordinates.
    const auto top = [page](QWidget *w) { return w->mapTo(page, QPoint(0, 0)).y(); };
    // Comparing the result with twoColumns checks both layouts in one line: equal tops are
    // required in two columns and forbidden in one.
    EXPECT_EQ(top(country) == top(legalName), twoColumns);
    EXPECT_EQ(top(jurisdiction) == top(licence), twoColumns);
    EXPECT_EQ(action->width() == 260, twoColumns) << action->width();
    // The address is one line beside the capacity, two lines in one column.
    auto *premises = page->findChild<QPlainTextEdit *>(QStringLiteral("registrationPremises"));
    ASSERT_NE(premises, nullptr);
    // Takes 28 and the document margin on both sides off the height and divides the rest by the
    // line spacing, rounding down. With a margin of 4 and a spacing of 17, a height of 53 leaves
    // 17 and gives one line; a height of 70 leaves 34 and gives two.
    const int lines = (premises->height() - 28 - int(2 * premises->document()->documentMargin()))
        / premises->fontMetrics().lineSpacing();
    EXPECT_EQ(lines, twoColumns ? 1 : 2) << premises->height();
    // Whatever the layout, no field may reach past the page's right edge.
    for (QWidget *field : std::initializer_list<QWidget *>{country, legalName, licence, jurisdiction, action})
        EXPECT_LE(field->mapTo(page, QPoint(field->width(), 0)).x(), page->width()) << field->objectName().toStdString();
}

} // namespace

// The form's columns followed the width the scroll area had before a resize (on opening,
// the size it had before it was shown), so they came out reversed: one column at 800, two
// at 799 after it. As a page: one column under 768, two from 768, however it got there.
TEST_F(ProcessorDeskScreensTest, RegistrationColumnsFollowTheWindowOnOpeningAndResizing)
{
    m_backend.table(QStringLiteral("processor_application_documents"));
    answerList("list_current_facility_processor_applications", QJsonArray());
    // A new page for each width, so this loop covers the size a page opens with; the loop after it
    // covers resizing.
    for (const int width : {767, 768, 799, 800}) {
        SCOPED_TRACE(width);
        auto *page = show(new ProcessorRegistrationScreen(*state, false), width);
        settle(20);
        expectRegistrationColumns(page, width >= 768);
        saveSnapshot(page, QStringLiteral("processor_registration_open_%1").arg(width));
    }
    auto *page = screen.get();
    // Starts from the page left open at 800. The order reaches 767 from above twice and 768 from
    // below once, so a layout that lags one resize behind gives the wrong count.
    for (const int width : {1200, 799, 767, 768, 800, 767}) {
        SCOPED_TRACE(width);
        page->resize(width, 900);
        settle(20);
        expectRegistrationColumns(page, width >= 768);
    }
}

// As a workstation pane the form is always wide; its columns follow the pane's own width:
// two where the card has 600 (a pane of 648 or more), whichever way the pane was resized.
TEST_F(ProcessorDeskScreensTest, RegistrationPaneColumnsFollowThePaneWidth)
{
    m_backend.table(QStringLiteral("processor_application_documents"));
    answerList("list_current_facility_processor_applications", QJsonArray());
    // Opens the pane in its narrow form, so the first resize to 700 has to add the second column.
    auto *page = show(new ProcessorRegistrationScreen(*state, true), 600);
    settle(20);
    expectRegistrationColumns(page, false);
    // 700 to 647 crosses the limit downwards, 647 to 648 crosses it upwards by a single pixel, and
    // 1000 to 600 goes back over it in one jump.
    for (const int width : {700, 647, 648, 1000, 600}) {
        SCOPED_TRACE(width);
        page->resize(width, 900);
        settle(20);
        expectRegistrationColumns(page, width >= 648);
        if (width == 648)
            saveSnapshot(page, QStringLiteral("processor_registration_pane_648"));
    }
}

TEST_F(ProcessorDeskScreensTest, RegistrationValidatesSubmitsAndMovesToDocuments)
{
    m_backend.table(QStringLiteral("processor_application_documents"));
    // Shared by the two handlers below: the list is empty until a submission has been received and
    // then holds the draft. Each handler keeps its own copy of the pointer, so the flag lives as
    // long as they do.
    auto submittedOnce = std::make_shared<bool>(false);
    m_backend.onRpc(QStringLiteral("list_current_facility_processor_applications"), [submittedOnce](const QJsonObject &) {
        if (!*submittedOnce)
            return FakeReply::json(200, QJsonArray());
        return FakeReply::json(200, QJsonArray{QJsonObject{{"processor_application_id", "APP-1"}, {"status", "draft"},
                                                           {"legal_name", "Elgon Mills Ltd"}}});
    });
    m_backend.onRpc(QStringLiteral("submit_processor_application"), [submittedOnce](const QJsonObject &) {
        *submittedOnce = true;
        return FakeReply::json(200, QJsonObject{{"processor_application_id", "APP-1"}});
    });
    for (const int width : {799, 800}) {
        SCOPED_TRACE(width);
        auto *page = show(new ProcessorRegistrationScreen(*state, false), width);
        settle(20);
        saveSnapshot(page, QStringLiteral("processor_registration_%1").arg(width));
        expectClean(page);
        // An empty list of applications is reported as not_started, and the documents step stays
        // locked as long as there is no application.
        EXPECT_EQ(page->status(), QStringLiteral("not_started"));
        EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("registrationAction"))->text(), QStringLiteral("Submit details"));
        EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("registrationStep2"))->isEnabled());
    }
    // Goes on with the 800 wide page the loop left behind. Nothing was submitted there, so the
    // flag is still false.
    auto *page = static_cast<ProcessorRegistrationScreen *>(screen.get());
    DeskSignals submitted(page, &ProcessorRegistrationScreen::submitFinished);
    // This and the jurisdiction below both have two characters. The name is refused and the
    // jurisdiction accepted, so the two fields have different minimum lengths.
    page->findChild<QLineEdit *>(QStringLiteral("registrationLegalName"))->setText(QStringLiteral("Ab"));
    page->findChild<QLineEdit *>(QStringLiteral("registrationJurisdiction"))->setText(QStringLiteral("Ny"));
    page->findChild<QLineEdit *>(QStringLiteral("registrationCapacity"))->setText(QStringLiteral("0"));
    page->findChild<QPushButton *>(QStringLiteral("registrationAction"))->click();
    // submitFinished also ends an attempt that the form itself refuses, and no request goes out
    // for it.
    ASSERT_TRUE(submitted.next());
    EXPECT_TRUE(rpcCalls(QStringLiteral("submit_processor_application")).isEmpty());
    EXPECT_TRUE(showsText(QStringLiteral("Enter the legal name")));
    EXPECT_FALSE(showsText(QStringLiteral("Enter the local jurisdiction")));
    // Licence and premises were never filled in. All four faults show at once, not just the first.
    EXPECT_TRUE(showsText(QStringLiteral("Enter the licence number")));
    EXPECT_TRUE(showsText(QStringLiteral("Enter a valid capacity")));
    EXPECT_TRUE(showsText(QStringLiteral("Enter the premises address")));
    saveSnapshot(page, QStringLiteral("processor_registration_errors_800"));

    page->findChild<QComboBox *>(QStringLiteral("registrationCountry"))->setCurrentIndex(1);
    // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex, so the
    // test emits it by hand.
    Q_EMIT page->findChild<QComboBox *>(QStringLiteral("registrationCountry"))->activated(1);
    // The jurisdiction is not set again: "Ny" was valid before and has to survive the refused
    // attempt.
    page->findChild<QLineEdit *>(QStringLiteral("registrationLegalName"))->setText(QStringLiteral(" Elgon Mills Ltd "));
    page->findChild<QLineEdit *>(QStringLiteral("registrationLicence"))->setText(QStringLiteral("UCDA/22"));
    page->findChild<QLineEdit *>(QStringLiteral("registrationCapacity"))->setText(QStringLiteral(" 42000 "));
    page->findChild<QPlainTextEdit *>(QStringLiteral("registrationPremises"))->setPlainText(QStringLiteral("Plot 9"));
    page->findChild<QPushButton *>(QStringLiteral("registrationAction"))->click();
    ASSERT_TRUE(submitted.next());
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("submit_processor_application"));
    // One call for two presses of the button, as the refused one sent nothing.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("p_country_code").toString(), QStringLiteral("UG"));
    EXPECT_EQ(calls[0].value("p_legal_name").toString(), QStringLiteral("Elgon Mills Ltd"));
    // The capacity was entered as text with blanks around it and has to arrive as a number.
    EXPECT_DOUBLE_EQ(calls[0].value("p_capacity").toDouble(), 42000);
    EXPECT_EQ(page->presenter().step(), 1);
    // The status now comes from the draft that the list returns once the submission has set the
    // flag.
    EXPECT_EQ(page->status(), QStringLiteral("draft"));
    // Waited for, because the documents list may be built after submitFinished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<ComplianceDocuments *>() != nullptr; }, 3000));
    EXPECT_TRUE(showsText(QStringLiteral("DRAFT")));
    settle(20);
    saveSnapshot(page, QStringLiteral("processor_registration_documents_800"));
    expectClean(page);
}

TEST_F(ProcessorDeskScreensTest, RegistrationFailedLoadShowsTheErrorWithRetry)
{
    failRpc("list_current_facility_processor_applications");
    auto *page = show(new ProcessorRegistrationScreen(*state, true), 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<AppErrorStateView *>() != nullptr; }, 3000));
    // With the load failed the form is not offered at all, so nobody can submit over an
    // application that could not be read.
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("registrationAction")), nullptr);

    m_backend.onRpc(QStringLiteral("list_current_facility_processor_applications"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"processor_application_id", "APP-1"}, {"status", "approved"},
                                                           {"legal_name", "Mlima Ltd"}, {"licence_number", "AFA/88"},
                                                           {"country_code", "KE"}}});
    });
    page->findChild<AppErrorStateView *>()->findChild<QPushButton *>()->click();
    // Both conditions are awaited together: the error has to be gone and the documents have to be
    // there, in whichever order that happens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<AppErrorStateView *>() == nullptr
                                             && page->findChild<ComplianceDocuments *>() != nullptr; }, 3000));
    EXPECT_EQ(page->pageTitle(), QStringLiteral("Compliance & Licensing"));
    EXPECT_TRUE(showsText(QStringLiteral("APPROVED")));
    EXPECT_TRUE(showsText(QStringLiteral("Licence: AFA/88")));
    // Back on the details: read-only, "Next: Documents".
    page->presenter().setStep(0);
    // With an application already approved, the same button moves on instead of submitting.
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("registrationAction"))->text(), QStringLiteral("Next: Documents"));
    EXPECT_TRUE(page->findChild<QLineEdit *>(QStringLiteral("registrationLegalName"))->isReadOnly());
    EXPECT_EQ(page->findChild<QLineEdit *>(QStringLiteral("registrationLegalName"))->text(), QStringLiteral("Mlima Ltd"));
}

// ---- Compliance documents ----

TEST_F(ProcessorDeskScreensTest, DocumentsUploadThroughThePickerWhateverTheirSize)
{
    // The stored path is a folder, the document type, a run of digits and then the file name. The
    // tile has to show that last part alone, including the underscores it contains.
    addRow(QStringLiteral("processor_application_documents"),
           QJsonObject{{"processor_application_id", "APP-1"}, {"document_type", "coffee_licence"}, {"review_status", "rejected"},
                       {"review_note", "Scan unreadable"},
                       {"storage_path", "APP-1/coffee_licence-1767225600000000-my_licence__final_.pdf"}});
    // Registers the upload by adding a pending row to the table, so the reload that follows finds
    // it and the counter goes up.
    m_backend.onRpc(QStringLiteral("register_processor_document"), [this](const QJsonObject &p) {
        addRow(QStringLiteral("processor_application_documents"),
               QJsonObject{{"processor_application_id", "APP-1"}, {"document_type", p.value("p_type")},
                           {"review_status", "pending"}, {"storage_path", p.value("p_path")}});
        return FakeReply::json(200, QJsonObject{{"ok", true}});
    });
    auto *list = show(new ComplianceDocuments(*state, QStringLiteral("APP-1")), 700, 1100);
    DeskSignals loaded(list, &ComplianceDocuments::loadFinished);
    DeskSignals uploaded(list, &ComplianceDocuments::uploadFinished);
    ASSERT_TRUE(loaded.next());
    // The rejected licence waits for its re-upload: it is not counted as done.
    EXPECT_TRUE(showsText(QStringLiteral("0 / 4 Required")));
    EXPECT_TRUE(showsText(QStringLiteral("Rejection Reason: Scan unreadable")));
    bool named = false;
    // Reads the name from the label's property, so the check does not depend on how the label
    // draws it.
    for (QLabel *file : list->findChildren<QLabel *>(QStringLiteral("documentTileFile")))
        named = named || file->property("fileName").toString() == QStringLiteral("my_licence__final_.pdf");
    EXPECT_TRUE(named);
    saveSnapshot(list, QStringLiteral("compliance_documents_700"));
    expectClean(list);

    ScriptedFilePicker &picker = ScriptedFilePicker::installed();
    // Finds the button by the tile's document type, afresh on every use, because a reload may
    // replace the tiles. An unknown type gives null.
    const auto tileButton = [&](const char *code) -> QPushButton * {
        for (QWidget *tile : list->findChildren<QWidget *>(QStringLiteral("documentTile")))
            if (tile->property("documentType").toString() == QLatin1String(code))
                return tile->findChild<QPushButton *>(QStringLiteral("documentTileUpload"));
        return nullptr;
    };
    ASSERT_NE(tileButton("coffee_licence"), nullptr);
    EXPECT_EQ(tileButton("coffee_licence")->text(), QStringLiteral("Re-upload"));
    EXPECT_EQ(tileButton("business_permit")->text(), QStringLiteral("Upload"));

    // Cancelled: nothing stored, the tile unchanged.
    picker.scriptFile(QString());
    tileButton("business_permit")->click();
    // uploadFinished fires for a cancelled choice too, so it has to be claimed here before the
    // real upload below waits for its own.
    ASSERT_TRUE(uploaded.next());
    EXPECT_TRUE(m_backend.objects().isEmpty());
    EXPECT_TRUE(rpcCalls(QStringLiteral("register_processor_document")).isEmpty());
    EXPECT_EQ(tileButton("business_permit")->text(), QStringLiteral("Upload"));

    // The client sets no size limit: an empty file is stored and registered too.
    picker.scriptFile(writeDocument(QStringLiteral("single permit.pdf"), 0));
    tileButton("business_permit")->click();
    // Checked straight after the click, before the event loop runs again: the indicator has to be
    // up at once.
    EXPECT_NE(list->findChild<QWidget *>(QStringLiteral("documentTileUploading")), nullptr);
    ASSERT_TRUE(uploaded.next());
    // The upload ends first and the reload after it. The new counter and the "Replace" button come
    // from the reloaded list.
    ASSERT_TRUE(loaded.next());
    EXPECT_EQ(m_backend.objects().size(), 1);
    EXPECT_TRUE(showsText(QStringLiteral("1 / 4 Required")));
    EXPECT_EQ(tileButton("business_permit")->text(), QStringLiteral("Replace"));

    // Files of two types go up side by side, each tile with its own indicator; each
    // success reloads the list.
    picker.scriptFile(writeDocument(QStringLiteral("hygiene.pdf"), 300));
    // Answers are scripted in the order of the clicks below: the hygiene file for the first, the
    // tax file for the second.
    picker.scriptFile(writeDocument(QStringLiteral("kra.pdf"), 300));
    tileButton("food_hygiene")->click();
    tileButton("tax_compliance")->click();
    EXPECT_TRUE(list->isUploading(QStringLiteral("food_hygiene")) && list->isUploading(QStringLiteral("tax_compliance")));
    QStringList uploading;
    // Hidden indicators are skipped, and each visible one is named by the tile it sits in, so a
    // failure message tells which tiles were busy.
    for (QWidget *busy : list->findChildren<QWidget *>(QStringLiteral("documentTileUploading")))
        if (busy->isVisibleTo(list))
            uploading << busy->parentWidget()->property("documentType").toString();
    EXPECT_EQ(uploading.size(), 2) << uploading.join(", ").toStdString();
    ASSERT_TRUE(uploaded.next());
    ASSERT_TRUE(uploaded.next());
    // Three in review; the licence is still the rejected one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsText(QStringLiteral("3 / 4 Required")); }, 5000));
    EXPECT_FALSE(showsText(QStringLiteral("All required documents uploaded! Central reviews take 1-2 business days.")));
    // One registration for the permit and two for the pair; the cancelled choice added none.
    EXPECT_EQ(rpcCalls(QStringLiteral("register_processor_document")).size(), 3);
    list->window()->resize(1280, 1100);
    QCoreApplication::processEvents();
    saveSnapshot(list, QStringLiteral("compliance_documents_one_rejected_1280"));
}

TEST_F(ProcessorDeskScreensTest, DocumentsFailedLoadShowsTheErrorNotEmptyTiles)
{
    // Fails a single request, the list's first load.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "documents unavailable"}}),
                       QStringLiteral("/rest/v1/processor_application_documents"));
    auto *list = show(new ComplianceDocuments(*state, QStringLiteral("APP-1")), 700);
    DeskSignals loaded(list, &ComplianceDocuments::loadFinished);
    ASSERT_TRUE(loaded.next());
    EXPECT_NE(list->findChild<AppErrorStateView *>(), nullptr);
    // A counter of zero would claim that nothing has been uploaded, which a failed load cannot
    // know.
    EXPECT_FALSE(showsText(QStringLiteral("0 / 4 Required")));
}

// ---- Notifications ----

TEST_F(ProcessorDeskScreensTest, NotificationsOpenMarksReadAndRefusesUnknownRoutes)
{
    signInAs(UserRole::exporter);
    m_backend.table(QStringLiteral("processor_notifications")).setKey({QStringLiteral("notification_id")});
    // Reads the table on each call instead of giving a fixed answer, so an entry marked as read in
    // the table comes back as read on the next load.
    m_backend.onRpc(QStringLiteral("list_scoped_processor_notifications"), [this](const QJsonObject &) {
        QJsonArray rows;
        for (const QJsonObject &row : m_backend.table(QStringLiteral("processor_notifications")).rows())
            rows.append(row);
        return FakeReply::json(200, rows);
    });
    addRow(QStringLiteral("processor_notifications"),
           QJsonObject{{"notification_id", "P-1"}, {"title", "Approval renewed"}, {"body", "Your licence was renewed."},
                       {"read_at", QJsonValue()}, {"payload", QJsonObject{{"route", "/aggregator/not-in-this-build"}}}});
    // Already read, and without a title or body, so the page has to fall back to the heading
    // "Notification" checked below.
    addRow(QStringLiteral("processor_notifications"), QJsonObject{{"notification_id", "P-2"}, {"read_at", "2026-03-01T08:00:00Z"}});
    auto *page = show(new ProcessorNotificationsScreen(*state), 800);
    DeskSignals loaded(page, &ProcessorNotificationsScreen::loadFinished);
    DeskSignals opened(page, &ProcessorNotificationsScreen::openFinished);
    ASSERT_TRUE(loaded.next());
    // The entries follow the order of the rows: index 0 is the unread P-1, index 1 the read P-2.
    const QList<QPushButton *> entries = page->findChildren<QPushButton *>(QStringLiteral("notificationEntry"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->property("unread").toBool());
    // Finds the bell by the start of its object name and returns the icon it was given, or an
    // empty string if the entry has no bell.
    const auto bellOf = [](QPushButton *entry) {
        for (QLabel *label : entry->findChildren<QLabel *>())
            if (label->objectName().startsWith(QLatin1String("notificationBell")))
                return label->property("kvIcon").toString();
        return QString();
    };
    EXPECT_EQ(bellOf(entries[0]), QStringLiteral("bell_active"));
    EXPECT_EQ(bellOf(entries[1]), QStringLiteral("bell"));
    EXPECT_TRUE(showsText(QStringLiteral("Notification")));
    saveSnapshot(page, QStringLiteral("processor_notifications_800"));
    expectClean(page);

    entries[0]->click();
    ASSERT_TRUE(opened.next());
    // The route leads nowhere, yet the entry still counts as opened: the checks below find it
    // marked as read and the list reloaded.
    EXPECT_EQ(shownNotice(), QStringLiteral("This screen is not available in this build."));
    ASSERT_TRUE(loaded.next());
    EXPECT_FALSE(m_backend.table(QStringLiteral("processor_notifications")).rows()[0].value("read_at").isNull());
    // Looked up again, because the reload may have replaced the entries and the old pointers must
    // not be used.
    const QList<QPushButton *> reloaded = page->findChildren<QPushButton *>(QStringLiteral("notificationEntry"));
    ASSERT_EQ(reloaded.size(), 2);
    EXPECT_FALSE(reloaded[0]->property("unread").toBool());
    // Read, the entry shows the plain outlined bell instead of the ringing one.
    EXPECT_EQ(bellOf(reloaded[0]), QStringLiteral("bell"));

    // A failed list is an error with Retry, not "No processing notifications.".
    failRpc("list_scoped_processor_notifications");
    // The table is made to fail along with the function, so neither can supply the list.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "down"}}), QStringLiteral("/rest/v1/processor_notifications"));
    page->reload();
    ASSERT_TRUE(loaded.next());
    EXPECT_NE(page->findChild<AppErrorStateView *>(), nullptr);
    EXPECT_FALSE(showsText(QStringLiteral("No processing notifications.")));
}

} // namespace
