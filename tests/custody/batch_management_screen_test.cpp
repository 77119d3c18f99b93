// The batch management screen against the fake backend: the two-pane selection under the
// filters, the inspector's kept custody history, the phone list by day, the access gate,
// and the exception resolution dialog.
#include "readiness/readiness_fixture.h"

#include "screens/aggregator/home/batch_exception_resolution_dialog.h"
#include "screens/aggregator/home/batch_inspector.h"
#include "screens/aggregator/home/batch_list_model.h"
#include "screens/aggregator/home/batch_management_screen.h"
#include "services/custody/batch_resolution.h"
#include "services/custody/batch_views.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/recording_clipboard.h"
#include "support/scripted_file_picker.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "widgets/modal_dialog.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

// The child of that name, shown or not.
template <typename T>
T *part(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// Whether the widget of that name exists and is shown.
bool shown(QWidget *root, const QString &name)
{
    const QWidget *w = root->findChild<QWidget *>(name);
    return w && w->isVisible();
}

class BatchScreenTest : public ReadinessFixture
{
protected:
    void SetUp() override
    {
        ReadinessFixture::SetUp();
        clock().setNow(QDateTime(QDate(2026, 3, 12), QTime(10, 0)));
        const QDateTime now = clock().now();
        state->batchList = {
            batch(QStringLiteral("HB-RECV"), QStringLiteral("received_at_coop"), std::nullopt, now.addSecs(-600)),
            batch(QStringLiteral("HB-HELD"), QStringLiteral("held"), QStringLiteral("lot-abc"), now.addSecs(-3600)),
            batch(QStringLiteral("HB-DISP"), QStringLiteral("dispatched"), QStringLiteral("lot-xyz"), QDateTime(QDate(2026, 3, 11), QTime(19, 30))),
            batch(QStringLiteral("HB-ALLOC"), QStringLiteral("allocated"), std::nullopt, QDateTime(QDate(2026, 3, 10), QTime(8, 0))),
        };
        state->batchList[0].weight = 250;
        state->batchList[1].moisture = 12.51;
        state->batchList[1].grossEarnings = 48250.5;
        // The hub's batches as the backend holds them: the account refresh after the first
        // frame brings the same list back.
        for (const BatchItem &b : state->batchList)
            m_backend.table(QStringLiteral("harvest_batches")).insert(backendRow(b));
        history(3);
        window = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        window.reset();
        ReadinessFixture::TearDown();
    }
    static BatchItem batch(const QString &id, std::optional<QString> status, std::optional<QString> lot, const QDateTime &at)
    {
        BatchItem b;
        b.batchId = id;
        b.batchStatus = std::move(status);
        b.aggregateLotId = std::move(lot);
        b.timestamp = at;
        b.commodity = QStringLiteral("Coffee");
        b.variety = QStringLiteral("SL28");
        b.plotName = QStringLiteral("Upper Ridge");
        b.grade = QStringLiteral("AB");
        b.moisture = 11.8;
        b.weight = 120;
        b.bags = 2;
        b.warehouseLocation = QStringLiteral("BAY-1");
        return b;
    }
    // A batch as a harvest_batches row received at the hub.
    static QJsonObject backendRow(const BatchItem &b)
    {
        QJsonObject row{{"batch_id", b.batchId},
                        {"receiving_facility_id", kAdminFacility},
                        {"plot_name", b.plotName},
                        {"commodity", b.commodity},
                        {"weight", b.weight},
                        {"bags", b.bags},
                        {"qr_code_data", b.qrCodeData},
                        {"timestamp", b.timestamp.toUTC().toString(Qt::ISODateWithMs)},
                        {"is_sealed", b.isSealed},
                        {"grade", b.grade},
                        {"moisture", b.moisture},
                        {"variety", b.variety},
                        {"warehouse_location", b.warehouseLocation},
                        {"gross_earnings", b.grossEarnings}};
        if (b.batchStatus)
            row.insert(QStringLiteral("batch_status"), *b.batchStatus);
        if (b.aggregateLotId)
            row.insert(QStringLiteral("aggregate_lot_id"), *b.aggregateLotId);
        return row;
    }
    // The account refreshes from the backend so far (each one reads the profile first).
    int restores() const { return int(m_backend.requestsTo(QStringLiteral("/rest/v1/profiles")).size()); }
    // The backend's custody history: `count` events for any batch.
    void history(int count)
    {
        QJsonArray events;
        for (int i = 0; i < count; ++i)
            events.append(QJsonObject{{"event_type", i == 0 ? "coop_received" : "weighbridge_check"},
                                      {"occurred_at", QStringLiteral("2026-03-1%1T07:00:00Z").arg(i % 10)},
                                      {"actor_role", "facility_manager"}});
        answer(QStringLiteral("get_facility_batch_custody_history"), events);
    }
    int historyCalls() const { return int(rpcCalls(QStringLiteral("get_facility_batch_custody_history")).size()); }
    template <typename Pred>
    bool spinUntil(Pred done, int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    BatchManagementScreen *open(int width, bool embedded = false)
    {
        window->resize(width, 900);
        auto *screen = new BatchManagementScreen(*state, embedded, window.get());
        screen->resize(width, 900);
        window->show();
        screen->show();
        QCoreApplication::processEvents();
        // The screen refreshes the account from the backend after its first frame. The checks
        // start once that refresh has ended: it empties the batch list while it reads it again,
        // and a notification then would find no batch to keep selected.
        if (m_log.text().contains(QStringLiteral("Starting full cloud data restoration")))
            spinUntil([&] {
                const QString text = m_log.text();
                return text.contains(QStringLiteral("Full cloud data restoration complete"))
                    || text.contains(QStringLiteral("Error during cloud data restoration"));
            });
        return screen;
    }
    bool custodyShown(BatchManagementScreen *screen, const QString &id)
    {
        return spinUntil([&] {
            const auto view = screen->custodyOf(id);
            return view && !view->loading;
        });
    }
    QString shownToast()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (ToastWidget *toast : top->findChildren<ToastWidget *>(QStringLiteral("appToast")))
                if (toast->isVisible())
                    return toast->fullMessage();
        return {};
    }
    LogCapture m_log;
    std::unique_ptr<QWidget> window;
};

TEST_F(BatchScreenTest, TwoPaneSelectionFollowsTheFilterAndTheSearch)
{
    BatchManagementScreen *screen = open(1000);
    ASSERT_TRUE(screen->isTwoPane());
    EXPECT_EQ(screen->selectedBatchId(), QStringLiteral("HB-RECV")) << "newest first, the first one is selected";
    EXPECT_EQ(part<QLabel>(screen, QStringLiteral("batchCounter"))->text(), QStringLiteral("4 Batches • 610.0 KG"));
    ASSERT_TRUE(spinUntil([&] { return restores() == 1; })) << "the account is refreshed after the first frame";

    const struct {
        BatchFilter filter;
        const char *query;
        const char *selected; // "" for none
        int shown;
    } cases[] = {
        {BatchFilter::held, "", "HB-HELD", 1},
        {BatchFilter::dispatched, "", "HB-DISP", 1},
        // The held and the dispatched batch are counted as what they are, not again by their lot.
        {BatchFilter::allocated, "", "HB-ALLOC", 1},
        {BatchFilter::dispatched, "LOT-XY", "HB-DISP", 1}, // upper case finds the lot id in lower case
        {BatchFilter::received, "LOT-XY", "", 0},
        {BatchFilter::all, "", "HB-RECV", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(QString::fromLatin1(c.query) + QString::number(int(c.filter))));
        screen->setQuery(QLatin1String(c.query));
        screen->setFilter(c.filter);
        EXPECT_EQ(screen->filterModel()->rowCount(), c.shown);
        EXPECT_EQ(screen->selectedBatchId().value_or(QString()), QLatin1String(c.selected));
        const bool empty = c.shown == 0;
        EXPECT_EQ(shown(screen, QStringLiteral("batchDeskEmpty")), empty);
        EXPECT_EQ(shown(screen, QStringLiteral("batchInspectorPlaceholder")), empty);
        // " Batches" for any count, one batch too.
        EXPECT_TRUE(part<QLabel>(screen, QStringLiteral("batchCounter"))->text().startsWith(QString::number(c.shown) + QStringLiteral(" Batches • ")))
            << part<QLabel>(screen, QStringLiteral("batchCounter"))->text().toStdString();
    }
    EXPECT_EQ(screen->listModel()->selectedId(), QStringLiteral("HB-RECV")) << "the card painted as selected";
    screen->setFilter(BatchFilter::held);
    screen->selectBatch(QStringLiteral("HB-ALLOC"));
    EXPECT_EQ(screen->selectedBatchId(), QStringLiteral("HB-HELD")) << "a batch the filter hides is not selected";
    screen->setFilter(BatchFilter::all);

    // The clear button shows with a query and empties field and query.
    auto *clear = part<QWidget>(screen, QStringLiteral("batchSearchClear"));
    EXPECT_FALSE(clear->isVisible());
    Ui::type(screen, QStringLiteral("batchSearch"), QStringLiteral("  ridge "));
    EXPECT_EQ(screen->query(), QStringLiteral("ridge"));
    EXPECT_TRUE(clear->isVisible());
    Ui::click(screen, QStringLiteral("batchSearchClear"));
    EXPECT_TRUE(screen->query().isEmpty());
    EXPECT_TRUE(part<QLineEdit>(screen, QStringLiteral("batchSearch"))->text().isEmpty());
}

TEST_F(BatchScreenTest, InspectorKeepsEachBatchsHistoryAndLoadsOnSelectionOrAfterAFailure)
{
    history(9);
    BatchManagementScreen *screen = open(1400);
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-RECV")));
    EXPECT_EQ(historyCalls(), 1);
    EXPECT_EQ(screen->inspector()->timelineModel()->rowCount(), 4) << "the inspector shows the first 4 of 9";
    EXPECT_EQ(screen->inspector()->timelineModel()->index(1).data().toString(), QStringLiteral("WEIGHBRIDGE CHECK"));
    EXPECT_EQ(screen->inspector()->timelineModel()->index(0).data(CustodyTimelineModel::SubtitleRole).toString(),
              QStringLiteral("Facility Manager • 10 Mar, ") + QDateTime::fromString(QStringLiteral("2026-03-10T07:00:00Z"), Qt::ISODate)
                                                                  .toLocalTime()
                                                                  .toString(QStringLiteral("HH:mm")));

    // Keystrokes that keep the selected batch, and AppState notifications, load nothing.
    for (const char *key : {"H", "B", "-", "R"})
        Ui::type(screen, QStringLiteral("batchSearch"), QLatin1String(key));
    EXPECT_EQ(screen->query(), QStringLiteral("HB-R"));
    state->notifyListeners();
    settle();
    EXPECT_EQ(historyCalls(), 1);

    // Another selection loads; going back shows the kept result at once and loads again.
    screen->setQuery({});
    screen->selectBatch(QStringLiteral("HB-HELD"));
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-HELD")));
    EXPECT_EQ(historyCalls(), 2);
    answer(QStringLiteral("get_facility_batch_custody_history"), QJsonArray());
    screen->selectBatch(QStringLiteral("HB-RECV"));
    EXPECT_EQ(screen->inspector()->timelineModel()->rowCount(), 4) << "the kept timeline stays while it reloads";
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-RECV")));
    EXPECT_EQ(historyCalls(), 3);
    EXPECT_TRUE(shown(screen, QStringLiteral("inspectorCustodyEmpty")));

    // A failure is shown in the timeline section, with no button of its own; the next change
    // the screen shows loads again.
    // A refusal the database function raised is quoted; the database's own refusal is not.
    m_backend.onRpc(QStringLiteral("get_facility_batch_custody_history"), [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"message", "permission denied for table harvest_batches"}, {"code", "42501"}});
    });
    screen->refreshInspector();
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-RECV")));
    auto *error = part<QLabel>(screen, QStringLiteral("inspectorCustodyError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->text().isEmpty());
    EXPECT_FALSE(error->text().contains(QStringLiteral("harvest_batches"))) << error->text().toStdString();
    EXPECT_FALSE(error->text().contains(QStringLiteral("permission denied"))) << error->text().toStdString();
    m_backend.onRpc(QStringLiteral("get_facility_batch_custody_history"), [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"message", "batch is not in this facility custody"}, {"code", "P0001"}});
    });
    screen->refreshInspector();
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-RECV")));
    error = part<QLabel>(screen, QStringLiteral("inspectorCustodyError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("batch is not in this facility custody"));
    EXPECT_FALSE(screen->findChild<QPushButton *>(QStringLiteral("inspectorCustodyRetry")));
    history(2);
    const int before = historyCalls();
    state->notifyListeners();
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-RECV")));
    EXPECT_EQ(historyCalls(), before + 1);
    EXPECT_EQ(screen->inspector()->timelineModel()->rowCount(), 2);
    saveSnapshot(window.get(), QStringLiteral("batch_management_1400"));
}

TEST_F(BatchScreenTest, InspectorShowsTheBatchAndItsActions)
{
    BatchManagementScreen *screen = open(1000);
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-RECV")));
    BatchInspector *inspector = screen->inspector();
    EXPECT_EQ(part<QLabel>(inspector, QStringLiteral("inspectorBadge"))->text(), QStringLiteral("RECEIVED AT COOP"));
    EXPECT_FALSE(shown(inspector, QStringLiteral("inspectorResolve")));
    EXPECT_TRUE(shown(inspector, QStringLiteral("inspectorAggregate")));
    saveSnapshot(window.get(), QStringLiteral("batch_management_1000"));

    // Held with a lot: "HELD" in red (the lot code in the details), resolution offered, nothing
    // to aggregate.
    screen->selectBatch(QStringLiteral("HB-HELD"));
    EXPECT_EQ(part<QLabel>(inspector, QStringLiteral("inspectorBadge"))->text(), QStringLiteral("HELD"));
    // Red: the tint is the status red, and the text is that red darkened until it reads on it.
    const QString badgeSheet = part<QLabel>(inspector, QStringLiteral("inspectorBadge"))->styleSheet();
    EXPECT_TRUE(badgeSheet.contains(QStringLiteral("ef4444"))) << badgeSheet.toStdString();
    EXPECT_FALSE(badgeSheet.contains(QStringLiteral("color: #ef4444"))) << badgeSheet.toStdString();
    EXPECT_TRUE(shown(inspector, QStringLiteral("inspectorResolve")));
    EXPECT_FALSE(shown(inspector, QStringLiteral("inspectorAggregate")));
    QStringList subtitles;
    for (QLabel *l : inspector->findChildren<QLabel *>(QStringLiteral("metricSubtitle")))
        subtitles << l->text();
    EXPECT_TRUE(subtitles.contains(QStringLiteral("Check Dryness"))) << subtitles.join(QLatin1Char('|')).toStdString();
    bool lotRow = false;
    QString gross;
    for (QWidget *row : inspector->findChildren<QWidget *>(QStringLiteral("inspectorDetail"))) {
        lotRow |= row->property("kvLabel").toString() == QLatin1String("Assigned Lot Code");
        if (row->property("kvLabel").toString() == QLatin1String("Estimated Gross"))
            for (QLabel *text : row->findChildren<QLabel *>())
                if (text->text() != QLatin1String("Estimated Gross"))
                    gross = text->text();
    }
    EXPECT_TRUE(lotRow);
    // Whole shillings, grouped, the half going up.
    EXPECT_EQ(gross, QStringLiteral("KES 48,251"));
    ASSERT_TRUE(custodyShown(screen, QStringLiteral("HB-HELD")));
    settle();
    saveSnapshot(window.get(), QStringLiteral("batch_management_held_1000"));

    // Dispatched with a lot: "DISPATCHED" in brown, nothing to resolve or aggregate.
    screen->selectBatch(QStringLiteral("HB-DISP"));
    EXPECT_EQ(part<QLabel>(inspector, QStringLiteral("inspectorBadge"))->text(), QStringLiteral("DISPATCHED"));
    // The one batch still allocated is the one the Allocated tile counts.
    screen->selectBatch(QStringLiteral("HB-ALLOC"));
    EXPECT_EQ(part<QLabel>(inspector, QStringLiteral("inspectorBadge"))->text(), QStringLiteral("Allocated to Lot"));
    screen->selectBatch(QStringLiteral("HB-DISP"));
    EXPECT_TRUE(part<QLabel>(inspector, QStringLiteral("inspectorBadge"))->styleSheet().contains(QStringLiteral("7a5230")));
    EXPECT_FALSE(shown(inspector, QStringLiteral("inspectorResolve")));
    EXPECT_FALSE(shown(inspector, QStringLiteral("inspectorAggregate")));
    screen->selectBatch(QStringLiteral("HB-HELD"));

    // The copy button puts the id on the clipboard.
    Ui::click(inspector, QStringLiteral("inspectorCopyId"));
    EXPECT_EQ(RecordingClipboard::installed().text(), QStringLiteral("HB-HELD"));

    // "Custody history" opens the dialog and completes once it is closed.
    QTimer::singleShot(200, window.get(), [this] {
        if (auto *dialog = window->findChild<ModalDialog *>(QStringLiteral("batchCustodyHistoryDialog")))
            dialog->reject();
    });
    runTask(screen->showHistory(inspector->batch()), 3000);

    // The metric cards stand in one row from 560 px of inspector width.
    inspector->resize(559, 700);
    EXPECT_FALSE(inspector->metricsInOneRow());
    inspector->resize(560, 700);
    EXPECT_TRUE(inspector->metricsInOneRow());
}

TEST_F(BatchScreenTest, PhoneListGroupsByDayUnderTheSummaryStrip)
{
    BatchManagementScreen *screen = open(700);
    ASSERT_FALSE(screen->isTwoPane());
    EXPECT_FALSE(screen->selectedBatchId().has_value()) << "the phone list selects nothing";
    EXPECT_EQ(screen->dayModel()->headings(),
              (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("10 March 2026")}));
    EXPECT_EQ(screen->dayModel()->rowCount(), 7);

    QStringList values;
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("batchSummaryValue")))
        values << l->text();
    // Received, allocated, dispatched and the kilograms received: the held batch is in none
    // of them (it was counted as allocated by its lot id).
    EXPECT_EQ(values, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("250")}));
    // The cards under the tiles say the same: as many read "Allocated to Lot" as the Allocated
    // tile counts, and the held and the dispatched batch read their own status.
    QHash<QString, QString> labels;
    for (int row = 0; row < screen->dayModel()->rowCount(); ++row)
        if (!screen->dayModel()->isHeading(row)) {
            const BatchItem &batch = screen->dayModel()->batchAt(row);
            labels.insert(batch.batchId, BatchViews::statusLabel(batch));
        }
    EXPECT_EQ(QString::number(std::count(labels.cbegin(), labels.cend(), QStringLiteral("Allocated to Lot"))), values.value(1));
    EXPECT_EQ(labels.value(QStringLiteral("HB-HELD")), QStringLiteral("held"));
    EXPECT_EQ(labels.value(QStringLiteral("HB-DISP")), QStringLiteral("dispatched"));
    EXPECT_FALSE(shown(screen, QStringLiteral("batchSearch")));
    EXPECT_TRUE(shown(screen, QStringLiteral("batchAggregateFab")));
    EXPECT_EQ(part<QLabel>(screen, QStringLiteral("batchAppBarTitle"))->text(), QStringLiteral("Batch Management"));
    saveSnapshot(window.get(), QStringLiteral("batch_management_700"));

    // A filter with nothing shows the phone's empty text; the summary keeps counting all.
    screen->setQuery(QStringLiteral("nothing-like-this"));
    EXPECT_EQ(screen->dayModel()->rowCount(), 0);
    EXPECT_TRUE(shown(screen, QStringLiteral("batchPhoneEmpty")));
    EXPECT_EQ(screen->findChildren<QLabel *>(QStringLiteral("batchSummaryValue")).first()->text(), QStringLiteral("1"));

    // Widening the window to 800 turns it into the workstation with a selection.
    screen->setQuery({});
    window->resize(800, 900);
    screen->resize(800, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isTwoPane());
    EXPECT_EQ(screen->selectedBatchId(), QStringLiteral("HB-RECV"));

    // Back on the phone the cards carry no selection frame.
    window->resize(700, 900);
    screen->resize(700, 900);
    QCoreApplication::processEvents();
    ASSERT_FALSE(screen->isTwoPane());
    for (int row = 0; row < screen->dayModel()->rowCount(); ++row)
        EXPECT_FALSE(screen->dayModel()->index(row).data(BatchListModel::SelectedRole).toBool()) << row;
}

TEST_F(BatchScreenTest, ARestrictedOperatorSeesOnlyTheRegistrationButton)
{
    const QString aggregator = UserRole(UserRole::aggregator).name();
    state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator}, {QStringLiteral("status"), QStringLiteral("under_review")}});
    ASSERT_TRUE(state->isAggregatorActivityRestricted());
    BatchManagementScreen *screen = open(1000);
    EXPECT_TRUE(shown(screen, QStringLiteral("batchGateButton")));
    EXPECT_FALSE(shown(screen, QStringLiteral("batchDeskPage")));
    EXPECT_FALSE(screen->selectedBatchId().has_value());
    settle();
    EXPECT_EQ(historyCalls(), 0) << "nothing is inspected behind the gate";
}

// ---- The resolution dialog ----

class BatchResolutionDialogTest : public BatchScreenTest
{
protected:
    void SetUp() override
    {
        BatchScreenTest::SetUp();
        answerFacility(kAdminFacility);
        m_backend.onRpc(QStringLiteral("get_current_facility_evidence_context"),
                        [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("fac-7")); });
        m_backend.onRpc(QStringLiteral("register_trace_evidence"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        // A slow backend: the second press of "Resolve" comes while the first call runs.
        m_backend.onRpc(QStringLiteral("resolve_batch_exception"), [](const QJsonObject &) {
            FakeReply reply = FakeReply::json(200, QJsonArray{QJsonObject{{"batch_status", "allocated"}}});
            reply.delayMs = 150;
            return reply;
        });
    }
    BatchExceptionResolutionDialog *openDialog(BatchManagementScreen *screen)
    {
        screen->selectBatch(QStringLiteral("HB-HELD"));
        part<QPushButton>(screen, QStringLiteral("inspectorResolve"))->click();
        BatchExceptionResolutionDialog *dialog = nullptr;
        spinUntil([&] { return (dialog = window->findChild<BatchExceptionResolutionDialog *>()) != nullptr; });
        return dialog;
    }
    // The modal around the dialog: its header and its action row (the status line and the
    // buttons, kept in view under the scrolling fields).
    static QWidget *modalOf(BatchExceptionResolutionDialog *dialog) { return ResponsiveModal::of(dialog); }
    QString writePng(const QString &name)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(BatchResolutionDialogTest, NumbersThatDoNotReadAndMissingEvidenceSendNothingAndSayNothing)
{
    BatchManagementScreen *screen = open(1000);
    BatchExceptionResolutionDialog *dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("resolutionMoisture"))->text(), QStringLiteral("12.51"));
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("resolutionGross"))->text(), QStringLiteral("120.0"));
    part<QPlainTextEdit>(dialog, QStringLiteral("resolutionEvidence"))->setPlainText(QStringLiteral("REF-1"));
    const struct {
        const char *field;
        const char *typed;
    } cases[] = {
        {"resolutionTare", "one"},
        {"resolutionGross", ""},
        {"resolutionMoisture", ""},
        {"resolutionForeignMatter", "a few"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto *edit = part<QLineEdit>(dialog, QLatin1String(c.field));
        const QString kept = edit->text();
        edit->setText(QLatin1String(c.typed));
        Ui::click(modalOf(dialog), QStringLiteral("resolutionResolve"));
        settle();
        EXPECT_TRUE(shownToast().isEmpty()) << shownToast().toStdString();
        edit->setText(kept);
    }
    part<QPlainTextEdit>(dialog, QStringLiteral("resolutionEvidence"))->setPlainText(QStringLiteral(" \n\n  "));
    Ui::click(modalOf(dialog), QStringLiteral("resolutionResolve"));
    settle();
    EXPECT_TRUE(shownToast().isEmpty()) << shownToast().toStdString();
    EXPECT_TRUE(rpcCalls(QStringLiteral("resolve_batch_exception")).isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
}

TEST_F(BatchResolutionDialogTest, ResolveSendsOnceWithTypedEvidenceBeforeUploadedPhotos)
{
    BatchManagementScreen *screen = open(1000);
    BatchExceptionResolutionDialog *dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    // The content type follows each file's name: "image/" and its extension, or its whole
    // name without one.
    ScriptedFilePicker::installed().scriptImages({writePng(QStringLiteral("first.jpg")), writePng(QStringLiteral("second"))});
    runTask(dialog->uploadEvidence());
    ASSERT_EQ(dialog->uploadedEvidence().size(), 2);
    ASSERT_TRUE(spinUntil([&] { return !shownToast().isEmpty(); }));
    EXPECT_EQ(shownToast(), QStringLiteral("2 evidence file(s) uploaded."));
    const QList<FakeRequest> uploads = m_backend.requestsTo(QStringLiteral("/storage/v1/object/trace-evidence/"));
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].header("content-type"), QByteArray("image/jpg"));
    EXPECT_EQ(uploads[1].header("content-type"), QByteArray("image/second"));
    EXPECT_TRUE(dialog->uploadedEvidence().first().startsWith(QStringLiteral("fac-7/harvest_batch/HB-HELD/")));

    part<QPlainTextEdit>(dialog, QStringLiteral("resolutionReason"))->setPlainText(QStringLiteral("re-dried and re-graded"));
    part<QPlainTextEdit>(dialog, QStringLiteral("resolutionEvidence"))->setPlainText(QStringLiteral("REF-1\n\nREF-2 \n"));
    auto *resolve = part<QPushButton>(modalOf(dialog), QStringLiteral("resolutionResolve"));
    resolve->click();
    EXPECT_FALSE(resolve->isEnabled()) << "disabled while the call runs";
    resolve->click();
    dialog->resolve();
    ASSERT_TRUE(spinUntil([&] { return window->findChild<BatchExceptionResolutionDialog *>() == nullptr; }, 8000));
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("resolve_batch_exception"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonArray evidence = calls.first().value(QStringLiteral("p_evidence")).toArray();
    ASSERT_EQ(evidence.size(), 4);
    EXPECT_EQ(evidence[0].toString(), QStringLiteral("REF-1"));
    EXPECT_EQ(evidence[1].toString(), QStringLiteral("REF-2"));
    EXPECT_TRUE(evidence[2].toString().endsWith(QStringLiteral("-first.jpg")));
    EXPECT_TRUE(evidence[3].toString().endsWith(QStringLiteral("-second")));
    EXPECT_EQ(calls.first().value(QStringLiteral("p_moisture_percent")).toDouble(), 12.51);
    EXPECT_EQ(calls.first().value(QStringLiteral("p_resolution_reason")).toString(), QStringLiteral("re-dried and re-graded"));
    ASSERT_TRUE(spinUntil([&] { return !shownToast().isEmpty(); }));
    EXPECT_EQ(shownToast(), QStringLiteral("Lotting details completed and the batch was assigned automatically."));
}

TEST_F(BatchResolutionDialogTest, AFailedResolutionKeepsTheDialogAndItsEvidence)
{
    state->isOnline = false;
    BatchManagementScreen *screen = open(1000);
    BatchExceptionResolutionDialog *dialog = openDialog(screen);
    ASSERT_TRUE(dialog);
    part<QPlainTextEdit>(dialog, QStringLiteral("resolutionEvidence"))->setPlainText(QStringLiteral("REF-1"));
    runTask(dialog->resolve());
    // The guard's sentence alone, in the error toast: no exception prefix reaches it.
    ASSERT_TRUE(spinUntil([&] { return !shownToast().isEmpty(); }));
    EXPECT_EQ(shownToast(), QStringLiteral("Batch exception resolution requires a verified, online collection-hub operator."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(part<QPushButton>(modalOf(dialog), QStringLiteral("resolutionResolve"))->isEnabled());
    EXPECT_EQ(part<QPlainTextEdit>(dialog, QStringLiteral("resolutionEvidence"))->toPlainText(), QStringLiteral("REF-1"));
    EXPECT_TRUE(rpcCalls(QStringLiteral("resolve_batch_exception")).isEmpty());
    settle();
    saveSnapshot(window.get(), QStringLiteral("batch_resolution_dialog_1000"));
    dialog->reject();
}

// The dialog wears the shared modal's look at both widths: the modal's white card headed by
// its title and close button, the fields on the card's white, the buttons in view under
// them; the close button cancels, and does nothing while a call runs.
TEST_F(BatchResolutionDialogTest, TheDialogIsTheSharedModalWithItsHeaderAndCloseButton)
{
    for (const int width : {700, 1000}) {
        SCOPED_TRACE(width);
        BatchManagementScreen *screen = open(width);
        BatchExceptionResolutionDialog *dialog = openDialog(screen);
        ASSERT_TRUE(dialog);
        ResponsiveModal *modal = ResponsiveModal::of(dialog);
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->form(), width >= 800 ? ResponsiveModal::Form::dialog : ResponsiveModal::Form::sheet);
        EXPECT_EQ(modal->options().title, QStringLiteral("Resolve held batch"));
        ASSERT_NE(modal->actionRow(), nullptr);
        EXPECT_TRUE(modal->actionRow()->isAncestorOf(part<QPushButton>(modal, QStringLiteral("resolutionResolve"))));
        EXPECT_TRUE(dialog->findChildren<QScrollArea *>().isEmpty()) << "the modal scrolls the fields, on its card";
        settle();
        saveSnapshot(window.get(), QStringLiteral("batch_resolution_dialog_look_%1").arg(width));
        if (width >= 800) {
            EXPECT_TRUE(modal->hasHeader());
            auto *close = part<QToolButton>(modal, QStringLiteral("modalCloseButton"));
            ASSERT_NE(close, nullptr);
            EXPECT_TRUE(close->isVisible());
            // A press on the close button while a call runs leaves the dialog open.
            modal->setLocked(true);
            close->click();
            settle();
            EXPECT_TRUE(window->findChild<BatchExceptionResolutionDialog *>() != nullptr);
            modal->setLocked(false);
            close->click();
        } else {
            dialog->reject();
        }
        // The closed modal deletes itself (and the dialog) later.
        ASSERT_TRUE(spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window->findChild<BatchExceptionResolutionDialog *>() == nullptr;
        }, 8000));
        EXPECT_TRUE(rpcCalls(QStringLiteral("resolve_batch_exception")).isEmpty());
        delete screen;
    }
}

} // namespace
