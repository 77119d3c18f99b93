/*
 * Drives the dispatch history screen as real widgets over a fake backend and checks what a user
 * would see. The fixture seeds four dispatches, opens a window and waits for the page stack to
 * leave its first page; tests then press filters, type a search or click painted cards, and read
 * the result from the filtered model, labels, notices and recorded documents. The document actions
 * are one shared installation, so a test that needs its own installs them before opening the
 * screen. Further tests call the card delegate or the installation directly, without a window.
 */
#include "dispatch_fixture.h"
#include "support/pull_gesture.h"

#include "devices/barcode_decoder.h"
#include "l10n/english_date_time.h"
#include "l10n/l10n.h"
#include "l10n/user_facing_error.h"
#include "screens/aggregator/dispatch_card_delegate.h"
#include "screens/aggregator/dispatch_history_model.h"
#include "screens/aggregator/dispatch_history_screen.h"
#include "support/recording_clipboard.h"
#include "support/recording_document_sink.h"
#include "support/ui_driver.h"
#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/device_dispatch_document_actions.h"
#include "widgets/platform_dialogs/dialog_plugins.h"
#include "widgets/qr_view.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

namespace {

// Builds one backend row. The bag count is the weight divided by 60 with the fraction cut off: 600
// kg gives 10 bags, 240.5 gives 4 and 9.4 gives 0. The "4 Bags" expected in the printed waybill
// comes from here.
QJsonObject screenDispatch(const char *id, const char *waybill, const char *status, double kg, const char *at,
                           const char *token, const char *destination, const char *driver)
{
    QJsonObject row{{"dispatch_id", id}, {"waybill_number", waybill}, {"origin_facility_id", "FAC-HUB-1"},
                    {"dispatcher_phone", "+254711000222"}, {"total_weight_kg", kg}, {"total_bags", int(kg / 60)},
                    {"dispatched_at", at}, {"destination", destination}, {"truck_number", "KDA 123A"},
                    {"driver_name", driver}, {"driver_phone", "0712345678"}};
    // A null pointer leaves the key out. Inserting it anyway would store an empty JSON string,
    // which is a different case from a row without a status or token, and D-3 needs the latter.
    if (status)
        row.insert("status", status);
    if (token)
        row.insert("qr_token", token);
    return row;
}

// Holds the one window a test works on. The screen is a child of that window, so the raw screen
// pointer is good only until the window is replaced or reset.
class HistoryScreenTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        // The dispatch times do not follow the ids: D-2 is the newest (4 March), then D-3, D-4 and
        // D-1. A list in id or insertion order would therefore differ from the expected
        // newest-first order.
        const QString t = QStringLiteral("coop_dispatches");
        addRow(t, screenDispatch("D-1", "WB-2025-0001", "received_destination", 600, "2025-03-01T06:30:00Z", "tok-1",
                                 "Karatina Dry Mill", "Peter Mwangi"));
        addRow(t, screenDispatch("D-2", "WB-2025-0002", "dispatched", 240.5, "2025-03-04T09:05:33Z", "tok-2",
                                 "Othaya Dry Mill", "Grace Njeri"));
        addRow(t, screenDispatch("D-3", "WB-2025-0003", nullptr, 150, "2025-03-03T14:00:00Z", nullptr,
                                 "Nyeri Marketing Warehouse", "John Kamau"));
        addRow(t, screenDispatch("D-4", "WB-2025-0004", "disputed", 9.4, "2025-03-02T10:00:00Z", "tok-4",
                                 "Mathira Mill", "Ann Wanjiru"));
        for (const char *b : {"B-1", "B-2"})
            addRow(QStringLiteral("coop_dispatch_batch_items"), QJsonObject{{"dispatch_id", "D-1"}, {"batch_id", b}});
        // D-2 is loaded with two kinds of goods, each found through a link row and a second table:
        // L7 leads to AGG-OTH-0007 and P1 to GR-AA-0042. The search for a manifest label and the
        // two line items of its waybill depend on both chains being complete.
        addRow(QStringLiteral("coop_dispatch_aggregate_lot_items"), QJsonObject{{"dispatch_id", "D-2"}, {"aggregate_lot_id", "L7"}});
        addRow(QStringLiteral("aggregate_lots"), QJsonObject{{"aggregate_lot_id", "L7"}, {"lot_code", "AGG-OTH-0007"}});
        addRow(QStringLiteral("processed_lot_dispatch_items"),
               QJsonObject{{"dispatch_id", "D-2"}, {"processed_inventory_lot_id", "P1"}});
        addRow(QStringLiteral("processed_inventory_lots"),
               QJsonObject{{"processed_inventory_lot_id", "P1"}, {"output_lot_code", "GR-AA-0042"}, {"produced_grade", "AA"}});
    }
    void TearDown() override
    {
        // The screen was built on the fixture's state, so the widgets are destroyed before the
        // base class cleans up.
        window.reset();
        DispatchFixture::TearDown();
    }

    // Shows the screen in a fresh window and returns once the first load has ended. A second call
    // in the same test destroys the previous window, so pointers to its widgets must not be kept
    // across calls. A load that does not end in time is recorded as a failure, but the screen is
    // still returned. Backend rows, failures and the online flag have to be set up before this
    // call, because opening starts the load.
    DispatchHistoryScreen *open(int width, bool embedded = false, int height = 820)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        screen = new DispatchHistoryScreen(*state, embedded, window.get());
        column->addWidget(screen);
        window->show();
        EXPECT_TRUE(waitLoaded());
        return screen;
    }
    // Polls for up to five seconds until the page stack shows something other than index 0. The
    // error and empty pages count as loaded too, so callers still have to check which page they
    // got.
    bool waitLoaded()
    {
        return QTest::qWaitFor([this] {
            settle();
            return screen->findChild<QStackedWidget *>(QStringLiteral("dispatchHistoryPages"))->currentIndex() != 0;
        }, 5000);
    }
    // Identifies the current page by its object name, so the tests do not depend on the order of
    // the pages beyond index 0.
    QString page() const
    {
        return screen->findChild<QStackedWidget *>(QStringLiteral("dispatchHistoryPages"))->currentWidget()->objectName();
    }
    // The name must belong to an existing label, since the search result is used without a check.
    QString label(const char *name) const { return screen->findChild<QLabel *>(QLatin1String(name))->text(); }
    int shown() const { return screen->filteredModel()->rowCount(); }
    // Reads the ids in display order from the filtered model, so comparing the list checks sorting
    // and filtering at once.
    QStringList shownIds() const
    {
        QStringList out;
        for (int r = 0; r < shown(); ++r)
            out << screen->filteredModel()->index(r, 0).data(DispatchHistoryModel::DispatchIdRole).toString();
        return out;
    }
    // Gives -1 for a dispatch that is filtered out, which makes an invalid index in clickCard; the
    // card to click must be among those shown.
    int rowOf(const QString &id) const { return int(shownIds().indexOf(id)); }
    // Clicks one of the two buttons of the card of `id`.
    void clickCard(const QString &id, bool download)
    {
        QListView *view = screen->listView();
        const QModelIndex index = screen->filteredModel()->index(rowOf(id), 0);
        // The card has to be inside the viewport before its rectangle is taken: visualRect depends
        // on the scroll position, and a click outside the viewport would miss the card.
        view->scrollTo(index);
        settle();
        // The click point comes from the delegate's own geometry for this rectangle, record and
        // font, so it follows changes of the card layout. The event goes to the viewport because
        // the buttons are areas of the card and not widgets that could be looked up by name.
        const DispatchCardDelegate::Geometry g = DispatchCardDelegate::geometry(
            view->visualRect(index), index.data(DispatchHistoryModel::RecordRole).toMap(), view->font());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, (download ? g.download : g.qrPass).center());
        settle();
    }
    bool generating(const QString &id) const { return screen->historyModel()->isGenerating(id); }

    std::unique_ptr<QWidget> window;
    DispatchHistoryScreen *screen = nullptr;
};

} // namespace

// Walks one loaded list through the status filters and the search field. The summary has to follow
// the rows shown, not the rows loaded, and none of the steps may cause another read.
TEST_F(HistoryScreenTest, FiltersSearchAndSummary)
{
    open(1200);
    EXPECT_EQ(page(), QStringLiteral("dispatchHistoryListPage"));
    EXPECT_EQ(shownIds(), (QStringList{"D-2", "D-3", "D-4", "D-1"}));
    EXPECT_EQ(label("dispatchSummaryCount"), QStringLiteral("4 Shipments Shown"));
    // 600 + 240.5 + 150 + 9.4 = 999.9 kg: still below a tonne.
    EXPECT_EQ(label("dispatchSummaryTotal"), QStringLiteral("Total: 1000 kg"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("dispatchFilter_dispatched")));
    // No status counts as dispatched; disputed only under "all".
    EXPECT_EQ(shownIds(), (QStringList{"D-2", "D-3"}));
    // 240.5 + 150 = 390.5, and the half goes up to 391. Rounding halves to the even neighbour
    // would give 390.
    EXPECT_EQ(label("dispatchSummaryTotal"), QStringLiteral("Total: 391 kg"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("dispatchFilter_received_destination")));
    EXPECT_EQ(shownIds(), QStringList{"D-1"});
    EXPECT_EQ(label("dispatchSummaryCount"), QStringLiteral("1 Shipment Shown"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("dispatchFilter_all")));
    ASSERT_TRUE(Ui::type(screen, QStringLiteral("dispatchHistorySearch"), QStringLiteral("  gr-aa-0042 ")));
    // A manifest label, case-insensitive, blanks ignored; no new load was made.
    EXPECT_EQ(shownIds(), QStringList{"D-2"});
    EXPECT_EQ(reads(QStringLiteral("coop_dispatches")).size(), 1);
    // setText emits textChanged but not textEdited, so the search has to follow the former. The
    // page is read straight afterwards without running the event loop, which means the filter must
    // be applied at once and not after a delay.
    screen->findChild<QLineEdit *>(QStringLiteral("dispatchHistorySearch"))->setText(QStringLiteral("nobody"));
    EXPECT_EQ(page(), QStringLiteral("dispatchHistoryEmpty"));
    EXPECT_EQ(label("dispatchHistoryStateTitle"), QStringLiteral("No dispatches match your search."));
    screen->findChild<QLineEdit *>(QStringLiteral("dispatchHistorySearch"))->clear();
    EXPECT_EQ(shown(), 4);
}

// The wording of the empty page depends on the search text and not on the status filter. Three
// rows are still loaded here, but with an empty search field the page says that nothing is
// recorded, where the search for "nobody" in the previous test gives the other title.
TEST_F(HistoryScreenTest, AFilterThatHidesEverythingSaysNothingIsRecorded)
{
    m_backend.table(QStringLiteral("coop_dispatches")).rows().removeFirst(); // D-1, the only delivered one
    open(900);
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("dispatchFilter_received_destination")));
    EXPECT_EQ(page(), QStringLiteral("dispatchHistoryEmpty"));
    EXPECT_EQ(label("dispatchHistoryStateTitle"), QStringLiteral("No dispatches recorded yet."));
}

TEST_F(HistoryScreenTest, AHistoryThatCannotBeReadShowsTheErrorViewAndRetries)
{
    // The failures prepared here must be used up by the first load, because the retry at the end
    // expects all four rows.
    m_backend.failNext(FakeReply::json(503, QJsonObject{{"message", "Service unavailable"}}),
                       QStringLiteral("/rest/v1/coop_dispatches"), 2);
    open(1200);
    EXPECT_EQ(page(), QStringLiteral("dispatchHistoryError"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("errorStateTitle"))->text(), QStringLiteral("Unable to load dispatches"));
    // The backend's own wording is not shown: the classification says it in words.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("errorStateMessage"))->text(),
              QStringLiteral("The server could not send these records right now."));
    // The shared error card stands inset from the page's edges, not as a band across it.
    auto *card = screen->findChild<QWidget *>(QStringLiteral("appErrorStateView"));
    ASSERT_NE(card, nullptr);
    // The card and the search field can have different parents, so both rectangles are mapped into
    // the screen's coordinates before they are compared.
    const QRect cardRect(card->mapTo(screen, QPoint(0, 0)), card->size());
    EXPECT_GE(cardRect.left(), 16);
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width. On a
    // screen 1200 wide the limit is 1183, which leaves pixels 1184 to 1199 free: the same 16 as on
    // the left.
    EXPECT_LE(cardRect.right(), screen->width() - 17);
    // ... and in the column of the search field above it.
    auto *search = screen->findChild<QWidget *>(QStringLiteral("dispatchHistorySearch"));
    ASSERT_NE(search, nullptr);
    const QRect searchRect(search->mapTo(screen, QPoint(0, 0)), search->size());
    EXPECT_EQ(cardRect.left(), searchRect.left());
    EXPECT_EQ(cardRect.right(), searchRect.right());
    saveSnapshot(window.get(), QStringLiteral("dispatch_history_error_1200"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("errorStateRetry")));
    // The wait also ends on an error page, so it is the row count after it that proves the retry
    // brought the data.
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(shown(), 4);
}

TEST_F(HistoryScreenTest, OfflineIsAnErrorNotAnEmptyHistory)
{
    // Set before the screen exists, since opening it starts the load. The empty request list at
    // the end shows that the offline state is checked up front and not concluded from a failed
    // request.
    state->isOnline = false;
    open(700);
    EXPECT_EQ(page(), QStringLiteral("dispatchHistoryError"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("errorStateMessage"))->text(),
              QStringLiteral("You are offline. Connect to the internet to load the dispatch history."));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/coop_dispatches")).isEmpty());
}

// Keeps two shares pending at the same time and releases them one by one, to show that the busy
// state belongs to a single dispatch id and not to the screen.
TEST_F(HistoryScreenTest, ADownloadDisablesOnlyItsOwnCard)
{
    auto owned = std::make_unique<RecordingDocumentActions>();
    // Ownership moves into the installation below, so a plain pointer is kept for inspection. It
    // is valid only while that installation stands.
    RecordingDocumentActions *actions = owned.get();
    // With this set, a share stays pending until its waybill number is added to the released list.
    // Without it the downloads could finish before the busy state is looked at.
    actions->holdShares = true;
    DispatchDocumentActions::install(std::move(owned));
    open(1200);
    clickCard(QStringLiteral("D-2"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return actions->shared.size() == 1; }, 5000));
    EXPECT_TRUE(generating(QStringLiteral("D-2")));
    EXPECT_FALSE(generating(QStringLiteral("D-3")));
    // A second press on the busy card starts nothing; another card still works.
    clickCard(QStringLiteral("D-2"), true);
    // The order of the two clicks matters: had the repeated press on D-2 started a share, the
    // recorded count would go past 2, which the check after both releases would catch.
    clickCard(QStringLiteral("D-3"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return actions->shared.size() == 2; }, 5000));
    EXPECT_TRUE(generating(QStringLiteral("D-3")));
    saveSnapshot(window.get(), QStringLiteral("dispatch_history_generating_1200"));
    // Shares are released by waybill number while the busy state is asked by dispatch id;
    // WB-2025-0002 is the waybill of D-2.
    actions->released << QStringLiteral("WB-2025-0002");
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !generating(QStringLiteral("D-2")); }, 5000));
    EXPECT_TRUE(generating(QStringLiteral("D-3")));
    actions->released << QStringLiteral("WB-2025-0003");
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !generating(QStringLiteral("D-3")); }, 5000));
    ASSERT_EQ(actions->shared.size(), 2);
    const WaybillShareRequest &first = actions->shared.first();
    EXPECT_EQ(first.waybillNumber, QStringLiteral("WB-2025-0002"));
    EXPECT_EQ(first.qrToken, QStringLiteral("tok-2"));
    EXPECT_EQ(first.originFacilityName, QStringLiteral("Collection Hub"));
    // The stored text 2025-03-04T09:05:33Z arrives as the same UTC time, seconds included, and is
    // not shifted to the local zone.
    EXPECT_EQ(first.dispatchTime, QDateTime(QDate(2025, 3, 4), QTime(9, 5, 33), Qt::UTC));
    EXPECT_EQ(first.lineItems.size(), 2); // its lot line and its grade line
}

// A failure must do two things: show an error notice and end the busy state. If the id stayed
// marked as generating, the card would ignore further presses, as the test above shows for a busy
// card.
TEST_F(HistoryScreenTest, AFailedDownloadIsReportedAndTheCardComesBack)
{
    auto owned = std::make_unique<RecordingDocumentActions>();
    RecordingDocumentActions *actions = owned.get();
    actions->failShareWith = QStringLiteral("printer sheet closed");
    DispatchDocumentActions::install(std::move(owned));
    open(1200);
    clickCard(QStringLiteral("D-1"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !shownNotice(window.get()).isEmpty(); }, 5000));
    // The failure's text is not a sentence for a person: the classification's words stand.
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Failed to generate waybill PDF: ")
                                             + UserFacingError::generic().getMessage(L10n::current()));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::error));
    EXPECT_FALSE(generating(QStringLiteral("D-1")));
}

// No document actions are installed here. The refusal must come before any work: the load
// confirmations are not even requested, and the card does not become busy. The second click shows
// that the QR pass has its own message, which takes the place of the first.
TEST_F(HistoryScreenTest, WithoutTheDocumentLayersTheActionsSaySo)
{
    open(1200);
    clickCard(QStringLiteral("D-1"), true);
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Waybill PDF download is not available in this build."));
    EXPECT_FALSE(generating(QStringLiteral("D-1")));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/dispatch_load_confirmations")).isEmpty());
    clickCard(QStringLiteral("D-1"), false);
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("The waybill QR pass is not available in this build."));
}

// Covers both sources of the QR text. D-2 has a token, which gives "KV1:D:" followed by tok-2; D-3
// has none, so its waybill number is used as it is.
TEST_F(HistoryScreenTest, TheQrPassCopiesTheWholeQrText)
{
    auto owned = std::make_unique<RecordingDocumentActions>();
    RecordingDocumentActions *actions = owned.get();
    DispatchDocumentActions::install(std::move(owned));
    open(1200);
    for (const auto &[id, text] : {std::pair{"D-2", "KV1:D:tok-2"}, std::pair{"D-3", "WB-2025-0003"}}) {
        SCOPED_TRACE(id);
        clickCard(QString::fromLatin1(id), false);
        auto *pass = Ui::waitFor<QWidget>(window.get(), QStringLiteral("dispatchQrPass"));
        ASSERT_TRUE(pass);
        // With the recording actions the code is a label that carries its text in a property. The
        // device test further down finds a QrView under the same object name.
        EXPECT_EQ(pass->findChild<QLabel *>(QStringLiteral("dispatchQrCode"))->property("qrText").toString(),
                  QString::fromLatin1(text));
        if (QLatin1String(id) == QLatin1String("D-2"))
            saveSnapshot(window.get(), QStringLiteral("dispatch_qr_pass_1200"));
        ASSERT_TRUE(Ui::click(pass, QStringLiteral("dispatchQrCopy")));
        EXPECT_EQ(actions->copied.last(), QString::fromLatin1(text));
        EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Waybill token copied to clipboard."));
        EXPECT_TRUE(pass->isVisible()); // the pass stays open
        // The pass stays open after copying, so it is closed here before the next round. Otherwise
        // the lookup by name could find the previous dispatch's pass, and the open modal could
        // keep the click from reaching the card.
        for (ResponsiveModal *modal : window->findChildren<ResponsiveModal *>())
            modal->dismiss();
        settle();
    }
}

// Opens the screen twice, standalone at 700 and embedded at 1200. Only the standalone form has its
// own top bar, and the summary may not grow beyond the width of a card at either size.
TEST_F(HistoryScreenTest, SnapshotsAtPhoneAndDesktopWidths)
{
    for (int width : {700, 1200}) {
        SCOPED_TRACE(width);
        open(width, width > 1000);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("kycTopBar")) != nullptr, width <= 1000);
        const QRect summary = screen->findChild<QWidget *>(QStringLiteral("dispatchHistorySummary"))->geometry();
        EXPECT_LE(summary.width(), DispatchCardDelegate::kMaxCardWidth);
        saveSnapshot(window.get(), QStringLiteral("dispatch_history_%1").arg(width));
    }
}

namespace {

// The screen on the application's own document actions: the waybill service, the share
// sheet, the QR view and the clipboard of the platform layers.
class DeviceHistoryScreenTest : public HistoryScreenTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it adds the rows that the loops below change. The loops take
        // references into the backend's tables, so the changes are in place when a test opens the
        // screen.
        HistoryScreenTest::SetUp();
        DispatchDocumentActions::install(std::make_unique<DeviceDispatchDocumentActions>());
        // Line weights and bags, so the document's rows have figures of their own.
        for (QJsonObject &row : m_backend.table(QStringLiteral("coop_dispatch_aggregate_lot_items")).rows())
            row.insert("loaded_weight_kg", 180.25);
        // 180.25 + 60.25 = 240.5, which is the weight of D-2 itself. The lot line above gets no
        // bag count and prints 0, this one prints 1, and the total line prints the dispatch's own
        // 4 bags, so the printed total of bags is not a sum of the lines.
        for (QJsonObject &row : m_backend.table(QStringLiteral("processed_lot_dispatch_items")).rows()) {
            row.insert("loaded_weight_kg", 60.25);
            row.insert("loaded_bag_count", 1);
        }
        // Replaces the seeded "AA" with a coded grade, so that the document has to turn it into
        // words: the printed line reads "Green coffee premium".
        for (QJsonObject &row : m_backend.table(QStringLiteral("processed_inventory_lots")).rows())
            row.insert("produced_grade", "GC_PREMIUM");
    }
};

} // namespace

// Follows one download from the card to the shared file and then reads the file back twice: once
// as text and once as a picture, to scan the printed code.
TEST_F(DeviceHistoryScreenTest, TheWaybillDownloadReachesTheShareSheetAsAPdf)
{
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    open(1200);
    clickCard(QStringLiteral("D-2"), true);
    // Both conditions are needed: the document can reach the sink before the card has left its
    // busy state.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !sink.shared().isEmpty() && !generating(QStringLiteral("D-2")); },
                                10000));
    ASSERT_EQ(sink.shared().size(), 1);
    const RecordingDocumentSink::Shared &document = sink.shared().first();
    EXPECT_EQ(document.fileName, QStringLiteral("Kavendu_Waybill_WB-2025-0002.pdf"));
    EXPECT_EQ(document.mimeType, QStringLiteral("application/pdf"));
    ASSERT_TRUE(document.bytes.startsWith("%PDF-"));
    // Blanks collapsed: the layout spreads the table's cells over the page width.
    const QString text = dispatchPdfText(document.bytes, tempPath(document.fileName)).simplified();
    // Each entry is a run of neighbouring words in the extracted text, so it checks the order of
    // the cells as well as their content. The printed time is the stored UTC time without its
    // seconds.
    for (const char *expected : {"WAYBILL: WB-2025-0002", "2025-03-04 09:05", "Collection Hub Othaya Dry Mill",
                                 "KDA 123A N/A", "Grace Njeri 0712345678", "AGG-OTH-0007 Coffee 0 180.25",
                                 "GR-AA-0042 Coffee (Green coffee premium) 1 60.25",
                                 "TOTAL LOADED: 4 Bags | 240.50 Kg Net", "Page 1 of 1"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    }
    // The printed code carries the dispatch's QR text.
    const QString pdfPath = tempPath(document.fileName);
    // With -singlefile the tool adds no page number and only appends ".png" to the output name,
    // which is why the picture is read from the PDF's path plus that ending.
    dispatchRunPoppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                                    QStringLiteral("-singlefile"), pdfPath, pdfPath});
    QStringList codes;
    for (const ScannedCode &code : BarcodeDecoder::decode(QImage(pdfPath + QStringLiteral(".png"))))
        codes << code.text;
    // Comparing the whole list also demands that exactly one code is found on the page.
    EXPECT_EQ(codes, QStringList{QStringLiteral("KV1:D:tok-2")});
    EXPECT_TRUE(shownNotice(window.get()).isEmpty());
}

TEST_F(DeviceHistoryScreenTest, AShareSheetThatFailsIsReportedOnTheCard)
{
    // Here the sink's text reaches the notice word for word, unlike "printer sheet closed" in the
    // test with recording actions, which is replaced by general wording.
    RecordingDocumentSink::installed().failWith(QStringLiteral("The folder cannot be written."));
    open(1200);
    clickCard(QStringLiteral("D-3"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !shownNotice(window.get()).isEmpty(); }, 10000));
    EXPECT_EQ(shownNotice(window.get()),
              QStringLiteral("Failed to generate waybill PDF: The folder cannot be written."));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::error));
    EXPECT_FALSE(generating(QStringLiteral("D-3")));
}

// Runs both QR text cases at both widths. Besides the text the view reports, its drawn picture is
// decoded, so a code that is cut off or drawn wrongly fails even when the property is right.
TEST_F(DeviceHistoryScreenTest, TheQrPassShowsARealCodeAndCopiesTheWholeText)
{
    const std::pair<const char *, const char *> cases[] = {{"D-2", "KV1:D:tok-2"}, {"D-3", "WB-2025-0003"}};
    for (int width : {1200, 700}) {
        open(width, width > 1000);
        for (const auto &[id, expected] : cases) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(id)).arg(width).toStdString());
            const QString text = QString::fromLatin1(expected);
            clickCard(QString::fromLatin1(id), false);
            auto *pass = Ui::waitFor<QWidget>(window.get(), QStringLiteral("dispatchQrPass"));
            ASSERT_TRUE(pass);
            auto *code = pass->findChild<QrView *>(QStringLiteral("dispatchQrCode"));
            ASSERT_TRUE(code);
            EXPECT_EQ(code->text(), text);
            EXPECT_EQ(code->size(), QSize(190, 190));
            settle();
            QStringList read;
            for (const ScannedCode &scanned : BarcodeDecoder::decode(code->grab().toImage()))
                read << scanned.text;
            EXPECT_EQ(read, QStringList{text});
            if (QLatin1String(id) == QLatin1String("D-2"))
                saveSnapshot(window.get(), QStringLiteral("dispatch_qr_pass_real_%1").arg(width));
            // The recorded copies add up over the four rounds, so each round compares with the
            // count just before its own click.
            const qsizetype copiesBefore = RecordingClipboard::installed().copies().size();
            ASSERT_TRUE(Ui::click(pass, QStringLiteral("dispatchQrCopy")));
            ASSERT_EQ(RecordingClipboard::installed().copies().size(), copiesBefore + 1);
            EXPECT_EQ(RecordingClipboard::installed().copies().last(), text);
            EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Waybill token copied to clipboard."));
            for (ResponsiveModal *modal : window->findChildren<ResponsiveModal *>())
                modal->dismiss();
            settle();
        }
    }
}

// Registering the plugins fills an empty installation but leaves an existing one alone. Both
// halves matter: the application gets working actions, and a test that installed its own keeps
// them even if registration runs later.
TEST(DispatchDocumentActionsSetup, TheApplicationInstallsTheDeviceActionsAndKeepsATestsOwn)
{
    DispatchDocumentActions::install(nullptr);
    EXPECT_FALSE(DispatchDocumentActions::isInstalled());
    registerDialogPlugins();
    EXPECT_NE(dynamic_cast<DeviceDispatchDocumentActions *>(&DispatchDocumentActions::current()), nullptr);
    EXPECT_TRUE(DispatchDocumentActions::current().canShareWaybill());
    EXPECT_TRUE(DispatchDocumentActions::current().canPickImages());

    auto owned = std::make_unique<RecordingDocumentActions>();
    DispatchDocumentActions *own = owned.get();
    DispatchDocumentActions::install(std::move(owned));
    registerDialogPlugins();
    EXPECT_EQ(&DispatchDocumentActions::current(), own);
    // Removes the recording actions again, so that tests running afterwards do not find them
    // installed.
    DispatchDocumentActions::install(nullptr);
}

// A pull has to pass a certain distance before it reloads. The short pull of 30 is followed by a
// brief wait, so that a load started by mistake would show in the request count; the default pull
// must then raise that count.
TEST_F(HistoryScreenTest, PullingTheListDownLoadsItAgain)
{
    open(1200);
    auto *list = screen->findChild<QAbstractScrollArea *>(QStringLiteral("dispatchHistoryList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    // Taken after the first load has ended, so later growth can be put down to the gesture.
    const qsizetype before = m_backend.requests().size();
    PullGesture::pull(list, 30);
    settle(50);
    EXPECT_EQ(m_backend.requests().size(), before);
    PullGesture::pull(list);
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return m_backend.requests().size() > before; }, 5000));
    EXPECT_TRUE(waitLoaded());
}

// A card's lot chips show their whole codes when the card has room: a chip is never
// measured a fraction of a pixel short of its label.
TEST(DispatchCardChips, ChipsShowTheirWholeLabels)
{
    const QStringList labels = {QStringLiteral("AGG-OTH-0007"), QStringLiteral("GR-AA-0042"), QStringLiteral("GR-PB-0007"),
                                QStringLiteral("LOT-DP-1"), QStringLiteral("WM-KRN-0031")};
    DispatchRecord record;
    record.insert(QStringLiteral("manifest_labels"), labels);
    // Text widths change with the font size and are often not whole pixels, so several sizes are
    // tried; a chip rounded down at just one of them would shorten its label.
    for (const int px : {11, 12, 13, 14, 15, 16}) {
        QFont base = AppTheme::font(AppTheme::bodyMedium());
        base.setPixelSize(px);
        // The rectangle has a width but no height, so the chips have to be laid out from the
        // width, the record and the font alone.
        const DispatchCardDelegate::Geometry g = DispatchCardDelegate::geometry(QRect(0, 0, 900, 0), record, base);
        ASSERT_EQ(g.chips.size(), labels.size());
        for (int i = 0; i < labels.size(); ++i)
            EXPECT_EQ(DispatchCardDelegate::shownChipText(g.chips.at(i), labels.at(i), base), labels.at(i)) << px;
    }
}

// A card names the driver and the dispatch time beside their icons, with no label of its
// own; missing values read as written.
TEST(DispatchCardTexts, DriverAndTimeStandWithoutLabels)
{
    // The expected time is converted to local time in the test as well, so the check holds in
    // whatever zone the machine runs.
    const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-04T06:05:00Z"), Qt::ISODate);
    DispatchRecord full{{QStringLiteral("waybill_number"), QStringLiteral("WB-7")},
                        {QStringLiteral("destination"), QStringLiteral("Karatina Dry Mill")},
                        {QStringLiteral("truck_number"), QStringLiteral("KDA 123A")},
                        {QStringLiteral("driver_name"), QStringLiteral("Peter Mwangi")},
                        {QStringLiteral("driver_phone"), QStringLiteral("0712000111")},
                        {QStringLiteral("total_weight_kg"), 600.3},
                        {QStringLiteral("total_bags"), 12},
                        {QStringLiteral("dispatched_at"), QStringLiteral("2025-03-04T06:05:00Z")}};
    const QStringList texts = DispatchCardDelegate::cardTexts(full);
    // Stops the test here if the count is wrong, because the lines below index the list directly.
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts[0], QStringLiteral("WAYBILL #WB-7"));
    EXPECT_EQ(texts[1], QStringLiteral("Karatina Dry Mill"));
    EXPECT_EQ(texts[2], QStringLiteral("Truck: KDA 123A"));
    EXPECT_EQ(texts[3], QStringLiteral("Peter Mwangi (0712000111)"));
    EXPECT_EQ(texts[4], QStringLiteral("600.3 kg  ·  12 bags"));
    EXPECT_EQ(texts[5], formatEnglishDateTime(at.toLocalTime(), QStringLiteral("d MMM yyyy, h:mm a")));
    // An empty record still gives all six texts in the same places. A missing driver becomes a
    // plain "N/A" without brackets for the phone, and missing numbers read as zero.
    EXPECT_EQ(DispatchCardDelegate::cardTexts({}),
              (QStringList{QStringLiteral("WAYBILL #"), QStringLiteral("Destination Facility"), QStringLiteral("Truck: N/A"),
                           QStringLiteral("N/A"), QStringLiteral("0.0 kg  ·  0 bags"), QStringLiteral("N/A")}));
}
