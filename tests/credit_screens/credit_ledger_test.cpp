/*
 * Tests the rules that turn credit data into ledger text, and the ledger screen itself running in
 * a real window against a fake backend. The rule checks compare plain values and need no window.
 * The screen tests share a fixture: a test first stores rows or arranges a failure, then opens the
 * screen, waits until its three sections have loaded, and reads the result back from widgets found
 * by object name. Rows must be in place before the screen is opened, because opening it starts the
 * loading. The last test drives the dispute reason dialog alone, without the fixture.
 */
#include "agrovet/agrovet_fixture.h"
#include "services/app_state.h"

#include "l10n/user_error_text.h"
#include "screens/credit/agrovet_financing_screen.h"
#include "screens/credit/credit_ledger_rules.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QPointer>

#include <gtest/gtest.h>

namespace CLR = CreditLedgerRules;

TEST(CreditLedgerRulesTest, LabelsPillsAndMessages)
{
    // Case does not matter in the lookup: "APPROVED" and "Disbursed" find their labels. A status
    // with no label of its own, such as "expired" or the empty string, falls back to "Pending
    // Approval".
    const struct {
        const char *status;
        const char *label;
    } pills[] = {{"approved", "Approved (SMS Sent)"}, {"APPROVED", "Approved (SMS Sent)"}, {"Disbursed", "Disbursed"},
                 {"rejected", "Rejected"}, {"expired", "Pending Approval"}, {"", "Pending Approval"}};
    // The stored status is streamed into the failure text, so a failing row of the table can be
    // told from the others.
    for (const auto &p : pills)
        EXPECT_EQ(CLR::approvalStatusPill(QString::fromLatin1(p.status)).label, QString::fromLatin1(p.label)) << p.status;
    // The tolerance allows for alpha kept in whole steps: 0.1 of 255 is 25.5, and 26/255 is about
    // 0.102.
    EXPECT_NEAR(CLR::approvalStatusPill(QStringLiteral("rejected")).background.alphaF(), 0.1, 0.01);

    // An empty id becomes a dash. The cut begins past eight characters: eight stay whole, nine
    // become the first eight plus an ellipsis.
    EXPECT_EQ(CLR::settlementLabel(QString()), QStringLiteral("—"));
    EXPECT_EQ(CLR::settlementLabel(QStringLiteral("12345678")), QStringLiteral("12345678"));
    EXPECT_EQ(CLR::settlementLabel(QStringLiteral("123456789")), QStringLiteral("12345678…"));
    // Cooperative ids follow the same limit. "coop-00001" has ten characters and "coop-0001" nine,
    // so both read "coop-000…": a shortened label does not identify a cooperative uniquely.
    // "coop-001" has exactly eight and stays whole.
    EXPECT_EQ(CLR::organisationLabel(QStringLiteral("coop-00001")), QStringLiteral("coop-000…"));
    EXPECT_EQ(CLR::organisationLabel(QStringLiteral("coop-0001")), QStringLiteral("coop-000…"));
    EXPECT_EQ(CLR::organisationLabel(QStringLiteral("coop-001")), QStringLiteral("coop-001"));

    // The prefix is removed at the start of the text, with both spaces after it. Further inside,
    // as in "Failed: Exception: x", it stays.
    EXPECT_EQ(CLR::displayMessage(QStringLiteral("Exception:  limit reached")), QStringLiteral("limit reached"));
    EXPECT_EQ(CLR::displayMessage(QStringLiteral("Failed: Exception: x")), QStringLiteral("Failed: Exception: x"));
    // A null exception pointer must be caught before rethrowing, since std::rethrow_exception has
    // undefined behaviour on null.
    EXPECT_EQ(CLR::displayMessage(std::exception_ptr()), QStringLiteral("Unknown error"));

    // A line stored without a status counts as applied. The rows made by addDeductionLines rely on
    // this, as they carry no status.
    EXPECT_EQ(CLR::deductionStatus({}), QStringLiteral("applied"));
    EXPECT_EQ(CLR::deductionStatus({{QStringLiteral("status"), QStringLiteral("disputed")}}), QStringLiteral("disputed"));
    // Zero takes the plural; one alone is singular.
    const struct { qint64 count; const char *orders; const char *records; } counts[] = {
        {0, "0 orders", "0 Records"}, {1, "1 order", "1 Record"}, {2, "2 orders", "2 Records"}};
    // The ledger's lines are English, and so are its counts whatever the app's language.
    for (const char *language : {"English", "Kiswahili"}) {
        // The language lives in a process-wide singleton, so the change reaches past this test.
        // The checks in the loop are EXPECT, which do not return early, so the reset to English
        // after it is reached even when a count is wrong.
        AppState::instance().language = QString::fromLatin1(language);
        for (const auto &c : counts) {
            EXPECT_EQ(CLR::orderCount(c.count), QString::fromLatin1(c.orders)) << language;
            EXPECT_EQ(CLR::recordCount(c.count), QString::fromLatin1(c.records)) << language;
        }
    }
    AppState::instance().language = QStringLiteral("English");
    // With no status a line can be disputed, in keeping with the "applied" default above. The
    // capitalised "Applied" is refused, so the spelling of a stored status matters here, unlike in
    // the pill lookup.
    EXPECT_TRUE(CLR::canDispute({}));
    EXPECT_FALSE(CLR::canDispute({{QStringLiteral("status"), QStringLiteral("Applied")}}));
    EXPECT_EQ(CLR::recordPickupLine({{QStringLiteral("sms_otp"), QStringLiteral("482913")}}),
              QStringLiteral("Pickup OTP: 482913 (Sent via SMS)"));
    // The flag decides whether the season is appended; the same record without it drops that part.
    // Vendor and date are missing here, so both fallbacks appear.
    EXPECT_EQ(CLR::recordSubtitle({{QStringLiteral("season"), QStringLiteral("2026A")}}, true),
              QStringLiteral("Kavendu Agrovet Services • Recently • Season 2026A"));
    EXPECT_EQ(CLR::recordSubtitle({{QStringLiteral("season"), QStringLiteral("2026A")}}, false),
              QStringLiteral("Kavendu Agrovet Services • Recently"));
    // An entry's date is shown as stored, whatever its form.
    const struct { const char *stored; const char *shown; } days[] = {
        {"05/03/2026", "05/03/2026"}, {"31/12/2025", "31/12/2025"}, {"2026-03-05", "2026-03-05"},
        {"2026-03-05T09:30:00", "2026-03-05T09:30:00"}, {"", "Recently"}, {"  ", "Recently"}};
    // Two spaces count as no date and give "Recently", just like the empty string.
    for (const auto &d : days)
        EXPECT_EQ(CLR::recordDate({{QStringLiteral("date"), QString::fromUtf8(d.stored)}}), QString::fromUtf8(d.shown)) << d.stored;
    // A stored vendor and date replace both fallbacks.
    EXPECT_EQ(CLR::recordSubtitle({{QStringLiteral("vendor"), QStringLiteral("Tumaini")}, {QStringLiteral("date"), QStringLiteral("01/02/2026")}},
                                  false),
              QStringLiteral("Tumaini • 01/02/2026"));

    // Amounts half a unit apart count as equal and hide the ceiling, while a gap of 2000 shows it.
    // A first amount of zero hides it however large the gap. The exact threshold between 0.5 and
    // 2000 is not pinned down here.
    EXPECT_FALSE(CLR::showsSeasonCeiling(50000, 49999.5));
    EXPECT_TRUE(CLR::showsSeasonCeiling(50000, 48000));
    EXPECT_FALSE(CLR::showsSeasonCeiling(0, 48000));
}

// The signed-in farmer's ledger in a window, against the fake backend.
class CreditLedgerScreenTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        // The base fixture is prepared before this class enrols the farmer or adds to the backend.
        AgrovetStateTest::SetUp();
        enrolFarmer();
        // Both calls answer with empty lists, so the orders, lines and balances a test sees come
        // from the tables it fills.
        answer(QStringLiteral("get_farmer_policy_credit_summaries"), AgrovetTest::arr("[]"));
        answer(QStringLiteral("list_farmer_partner_agrovets"), AgrovetTest::arr("[]"));
        m_backend.table(QStringLiteral("cooperative_farmer_credit_limits"));
        m_backend.table(QStringLiteral("settlement_credit_deduction_lines"));
        m_backend.table(QStringLiteral("agrovets")).setKey({QStringLiteral("id")});
        // The stored lines and orders carry just an agrovet_id. These relations let the backend
        // join the agrovet's row, which is how "Tumaini Agrovet" reaches an order's subtitle.
        m_backend.relateManyToOne(QStringLiteral("settlement_credit_deduction_lines"), QStringLiteral("agrovets"),
                                  QStringLiteral("agrovet_id"));
        m_backend.relateManyToOne(QStringLiteral("agrovet_input_financing"), QStringLiteral("agrovets"),
                                  QStringLiteral("agrovet_id"));
        // "ag-1" is the id both row helpers below write; changing it in one place breaks the join.
        m_backend.table(QStringLiteral("agrovets")).insert(AgrovetTest::obj(R"({"id":"ag-1","name":"Tumaini Agrovet"})"));
        // The window has no parent, so TearDown has to delete it.
        m_window = new QWidget;
        m_window->resize(1100, 1500);
        // A layout constructed with a widget installs itself on it and is owned by it, so layout()
        // on the next line returns this one.
        new QVBoxLayout(m_window);
        m_window->layout()->setContentsMargins(0, 0, 0, 0);
        // isVisible() is true only when the ancestors are shown too, so the window must be shown
        // for the visibility checks to mean anything.
        m_window->show();
    }
    void TearDown() override
    {
        // The prompt is shared by the whole process. A test may have replaced it with a lambda
        // that refers to its own local variable, which is gone by now, so the real dialog is put
        // back.
        AgrovetFinancingScreen::disputeReasonPrompt() = &AgrovetFinancingScreen::askDisputeReason;
        // Deleting the window deletes the screen inside it. This comes before the base TearDown
        // because the screen was built on m_state.
        delete m_window;
        QCoreApplication::processEvents();
        AgrovetStateTest::TearDown();
    }
    // Creates the screen, waits for its sections and returns it; the window owns it. A timeout is
    // recorded as a failure but the test goes on, so a test that depends on a loaded section still
    // has to check.
    AgrovetFinancingScreen *open(bool embedded = false)
    {
        auto *screen = new AgrovetFinancingScreen(*m_state, embedded, m_window);
        m_window->layout()->addWidget(screen);
        EXPECT_TRUE(sectionsLoaded(screen));
        settle();
        return screen;
    }
    // Every section has its answer (the backend's time varies: instrumented builds, a busy machine).
    static bool allLoaded(AgrovetFinancingScreen *screen)
    {
        using S = AgrovetFinancingScreen::SectionId;
        return !screen->section(S::scopedBalances).loading && !screen->section(S::policyOrders).loading
            && !screen->section(S::deductionLines).loading;
    }
    static bool sectionsLoaded(AgrovetFinancingScreen *screen)
    {
        // qWaitFor keeps the event loop running, so replies can arrive, and returns as soon as the
        // condition holds; 20 seconds is the limit, not a fixed delay.
        return QTest::qWaitFor([screen] { return allLoaded(screen); }, 20000);
    }
    // Runs pending events on both sides of an optional wait. With the default of 0 the second pass
    // picks up work that the first one queued.
    void settle(int ms = 0)
    {
        QCoreApplication::processEvents();
        if (ms > 0)
            QTest::qWait(ms);
        QCoreApplication::processEvents();
    }
    // Stores lines "line-0", "line-1" and so on, all for agrovet "ag-1" and with no status.
    void addDeductionLines(int count)
    {
        for (int i = 0; i < count; ++i) {
            QJsonObject line = AgrovetTest::obj(R"({"agrovet_id":"ag-1","applied_amount":1250,"settlement_id":"set-0001"})");
            line.insert(QStringLiteral("line_id"), QStringLiteral("line-%1").arg(i));
            // The day is padded to two digits: i = 0 gives 2026-01-01 and i = 24 gives 2026-01-25.
            // More than 31 lines would run past the end of January.
            line.insert(QStringLiteral("created_at"), QStringLiteral("2026-01-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')));
            m_backend.table(QStringLiteral("settlement_credit_deduction_lines")).insert(line);
        }
    }
    // Stores approved orders for one farmer and one season, with ids that differ by index. A test
    // needing other states edits the rows afterwards.
    void addPolicyOrders(int count)
    {
        for (int i = 0; i < count; ++i) {
            QJsonObject row = AgrovetTest::obj(R"({"organization_id":"coop-1","approval_status":"approved","total_cost":4200,
                "item_name":"CAN fertiliser x2","season":"2026A","agrovet_id":"ag-1","farmer_phone":"+254722555001"})");
            row.insert(QStringLiteral("id"), QStringLiteral("pf-%1").arg(i));
            row.insert(QStringLiteral("order_id"), QStringLiteral("order-%1").arg(i));
            // Days start at 2026-02-01, so more than 28 orders would produce dates that do not
            // exist.
            row.insert(QStringLiteral("created_at"), QStringLiteral("2026-02-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')));
            m_backend.table(QStringLiteral("agrovet_input_financing")).insert(row);
        }
    }
    // A label's text; a label the page has not built (yet) is a failure to read, not a crash.
    static QString labelText(QWidget *root, const QString &name)
    {
        const auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("(no label %1)").arg(name);
    }
    // Counts the widgets of that name that are not hidden somewhere between themselves and root.
    // Rows scrolled out of sight still count, so a long list can be counted in full.
    int visibleCount(QWidget *root, const QString &name) const
    {
        int n = 0;
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisibleTo(root))
                ++n;
        return n;
    }
    // Searches backwards from the last child, so with several toasts the last visible one in child
    // order is read. With none visible the result is empty, which is how a test checks that
    // nothing was announced.
    QString notice() const
    {
        const QList<ToastWidget *> toasts = m_window->findChildren<ToastWidget *>();
        for (auto it = toasts.crbegin(); it != toasts.crend(); ++it)
            if ((*it)->isVisible())
                return (*it)->fullMessage();
        return {};
    }
    // The picture is saved before the page is checked, so a failing check still leaves an image to
    // look at.
    void snapshot(const QString &name)
    {
        settle();
        saveSnapshot(m_window, name);
        const QStringList faults = VisualChecks::pageFaults(m_window);
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }

    // Created in SetUp and deleted in TearDown; parent of the screen and the place where toasts
    // are looked for.
    QWidget *m_window = nullptr;
};

TEST_F(CreditLedgerScreenTest, ASectionThatFailsShowsItsOwnErrorAndRetryReloadsAll)
{
    addDeductionLines(2);
    addPolicyOrders(1);
    m_backend.table(QStringLiteral("cooperative_farmer_credit_limits"))
        .insert(AgrovetTest::obj(R"({"farmer_phone":"+254722555001","organization_id":"coop-00001","season":"2026A",
            "max_credit_amount":30000,"utilized_credit_amount":4200,"is_frozen":true})"));
    m_backend.table(QStringLiteral("cooperative_farmer_credit_limits"))
        .insert(AgrovetTest::obj(R"({"farmer_phone":"+254722555001","organization_id":"coop-77","season":"2026A",
            "max_credit_amount":10000,"utilized_credit_amount":0,"is_frozen":false})"));
    // One request for the deduction lines fails. The rows themselves are already stored, so the
    // retry further down finds them.
    m_backend.failNext(FakeReply::json(500, AgrovetTest::obj(R"({"message":"Exception: deduction ledger offline"})")),
                       QStringLiteral("/rest/v1/settlement_credit_deduction_lines"), 1);
    AgrovetFinancingScreen *screen = open();
    using S = AgrovetFinancingScreen::SectionId;
    // While a section is loading its error says nothing yet, so the test stops here if the wait in
    // open() ran out.
    ASSERT_FALSE(screen->section(S::deductionLines).loading);
    EXPECT_TRUE(screen->section(S::deductionLines).error.has_value());
    EXPECT_FALSE(screen->section(S::policyOrders).error.has_value());
    EXPECT_FALSE(screen->section(S::scopedBalances).error.has_value());
    EXPECT_EQ(visibleCount(screen, QStringLiteral("creditLedgerDeductionsError")), 1);
    EXPECT_EQ(visibleCount(screen, QStringLiteral("creditLedgerPolicyError")), 0);
    EXPECT_EQ(visibleCount(screen, QStringLiteral("creditLedgerBalancesError")), 0);
    auto *message = screen->findChild<QLabel *>(QStringLiteral("creditLedgerDeductionsErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->text().startsWith(QLatin1String("Exception")));
    // The backend's wording stays out: the section says it in the classification's words.
    EXPECT_FALSE(message->text().contains(QStringLiteral("deduction ledger offline"))) << message->text().toStdString();
    EXPECT_TRUE(UserErrorText::isReadableSentence(message->text())) << message->text().toStdString();
    EXPECT_EQ(labelText(screen, QStringLiteral("creditLedgerPolicyCount")), QStringLiteral("1 order"));
    // Comparing the whole list also proves that just one order card was built. The stored
    // 2026-02-01 is shown day first, as 01/02/2026.
    QStringList subtitles;
    for (QLabel *label : screen->findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("Tumaini Agrovet • ")))
            subtitles.append(label->text());
    EXPECT_EQ(subtitles, QStringList{QStringLiteral("Tumaini Agrovet • 01/02/2026 • Season 2026A")});
    auto *scoped = screen->findChild<QLabel *>(QStringLiteral("creditLedgerScopedRow"));
    ASSERT_NE(scoped, nullptr);
    EXPECT_TRUE(scoped->isVisible());
    // The comparison covers the order of the balances as well, and the "(frozen)" suffix appears
    // on the frozen one alone.
    QStringList scopedLabels;
    for (QLabel *label : screen->findChildren<QLabel *>(QStringLiteral("creditLedgerScopedRowLabel")))
        scopedLabels.append(label->text());
    // Each balance names its cooperative by the first 8 characters of its id.
    EXPECT_EQ(scopedLabels, (QStringList{QStringLiteral("2026A • coop-000… (frozen)"), QStringLiteral("2026A • coop-77")}));
    // Taken before the retry, while the error is still on the page.
    snapshot(QStringLiteral("credit_ledger_section_error_1100"));

    Ui::click(screen, QStringLiteral("creditLedgerDeductionsErrorRetry"));
    // The retry reloads every section: done once the failed one has an answer without error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->section(S::deductionLines).error && allLoaded(screen); }, 20000));
    settle();
    EXPECT_FALSE(screen->section(S::deductionLines).error.has_value());
    // Both stored lines appear, each with its own dispute button, since a line without a status
    // can be disputed.
    EXPECT_EQ(visibleCount(screen, QStringLiteral("creditLedgerDeductionLine")), 2);
    EXPECT_EQ(visibleCount(screen, QStringLiteral("creditLedgerDispute")), 2);
    // A line reads its status, then its short settlement.
    for (QLabel *label : screen->findChildren<QLabel *>()) {
        // "set-0001" has eight characters, so it is shown whole, without an ellipsis.
        if (label->isVisible() && label->text().contains(QStringLiteral(" · settlement ")))
            EXPECT_EQ(label->text(), QStringLiteral("applied · settlement set-0001"));
    }
    snapshot(QStringLiteral("credit_ledger_1100"));
}

TEST_F(CreditLedgerScreenTest, AFailureWrittenForPeopleIsShownWithoutItsExceptionPrefix)
{
    // Here the backend refuses with a sentence meant for the user. That wording is kept and loses
    // just its prefix, in contrast to the status 500 in the test above, whose text is replaced.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("Exception: Deductions are closed for the season.")),
                       QStringLiteral("/rest/v1/settlement_credit_deduction_lines"), 1);
    AgrovetFinancingScreen *screen = open();
    auto *message = screen->findChild<QLabel *>(QStringLiteral("creditLedgerDeductionsErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Deductions are closed for the season."));
}

TEST_F(CreditLedgerScreenTest, ShowsTwentyOfManyOrdersAndLinesAndTheLegacyRecords)
{
    // 25 is above the display limit of 20: the header counts all 25 orders while 20 cards and 20
    // lines are built.
    addDeductionLines(25);
    addPolicyOrders(25);
    AgrovetFinancingScreen *screen = open(true);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("creditLedgerRefresh")), nullptr) << "embedded: no app bar";
    EXPECT_EQ(labelText(screen, QStringLiteral("creditLedgerPolicyCount")), QStringLiteral("25 orders"));
    EXPECT_EQ(visibleCount(screen, QStringLiteral("creditLedgerDeductionLine")), 20);
    // The policy orders' cards plus no legacy records.
    EXPECT_EQ(visibleCount(screen, QStringLiteral("creditLedgerRecord")), 20);
    EXPECT_EQ(labelText(screen, QStringLiteral("creditLedgerLegacyCount")), QStringLiteral("0 Records"));
}

// Each order's status pill is drawn in the ground and text colour of its state, as given.
TEST_F(CreditLedgerScreenTest, StatusPillsKeepTheirStatesColours)
{
    addPolicyOrders(4);
    const char *states[] = {"approved", "disbursed", "rejected", "pending_approval"};
    // rows() hands back the stored list by reference, so the edits change the backend's own data.
    // They must come before open(), which reads it.
    QList<QJsonObject> &rows = m_backend.table(QStringLiteral("agrovet_input_financing")).rows();
    for (int i = 0; i < rows.size(); ++i)
        rows[i].insert(QStringLiteral("approval_status"), QString::fromLatin1(states[i % 4]));
    AgrovetFinancingScreen *screen = open(true);
    // Colours are written as alpha, red, green, blue. The rejected ground is the one translucent
    // fill: 0x1A is 26, and 26/255 is about 0.102, matching the 0.1 in the rules test.
    const struct {
        const char *label;
        QRgb fill;
        QRgb text;
    } pills[] = {{"Approved (SMS Sent)", 0xFFDCFCE7, 0xFF15803D},
                 {"Disbursed", 0xFFD1FAE5, 0xFF065F46},
                 {"Rejected", 0x1AEF4444, 0xFFEF4444},
                 {"Pending Approval", 0xFFFEF3C7, 0xFFB45309}};
    const QList<PillLabel *> shown = screen->findChildren<PillLabel *>(QStringLiteral("creditLedgerRecordStatus"));
    for (const auto &p : pills) {
        SCOPED_TRACE(p.label);
        PillLabel *pill = nullptr;
        for (PillLabel *candidate : shown)
            if (candidate->text() == QLatin1String(p.label))
                pill = candidate;
        // Stops before the null pointer would be used; the trace names the missing pill.
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->textColor().rgba(), p.text);
        // rgb() leaves out the alpha, so the colour is compared exactly here and the opacity
        // separately, with a tolerance for rounding.
        EXPECT_EQ(pill->fill().rgb(), QColor::fromRgba(p.fill).rgb());
        EXPECT_NEAR(pill->fill().alphaF(), qAlpha(p.fill) / 255.0, 0.01);
    }
    EXPECT_EQ(VisualChecks::lowContrastTexts(screen), QStringList());
    snapshot(QStringLiteral("credit_ledger_status_pills"));
    // The same screen is narrowed to phone width and given time to lay itself out again before
    // contrast and layout are checked a second time.
    m_window->resize(390, 1500);
    settle();
    EXPECT_EQ(VisualChecks::lowContrastTexts(screen), QStringList());
    snapshot(QStringLiteral("credit_ledger_status_pills_narrow"));
}

TEST_F(CreditLedgerScreenTest, ASingleOrderAndRecordAreCountedInTheSingular)
{
    addPolicyOrders(1);
    // Legacy records come from the app state, not from a backend table, and are set before the
    // screen is built.
    m_state->inputCreditLogs = {QVariantMap{{QStringLiteral("item"), QStringLiteral("DAP 50kg")}}};
    AgrovetFinancingScreen *screen = open(true);
    EXPECT_EQ(labelText(screen, QStringLiteral("creditLedgerPolicyCount")), QStringLiteral("1 order"));
    EXPECT_EQ(labelText(screen, QStringLiteral("creditLedgerLegacyCount")), QStringLiteral("1 Record"));
}

TEST_F(CreditLedgerScreenTest, DisputeSendsOnlyAReasonOfThreeCharacters)
{
    addDeductionLines(1);
    QJsonObject sent;
    int calls = 0;
    // The handler keeps the parameters and counts the calls, so the test can tell "not sent" from
    // "sent twice".
    m_backend.onRpc(QStringLiteral("open_credit_deduction_dispute"), [&](const QJsonObject &params) {
        sent = params;
        ++calls;
        return FakeReply::json(200, QJsonValue(QStringLiteral("dispute-1")));
    });
    AgrovetFinancingScreen *screen = open();
    // Five characters as typed but two once trimmed, so this shows that the length is measured
    // after trimming.
    QString reason = QStringLiteral("ab   ");
    // The lambda holds reason by reference, so assigning a new text later changes what the next
    // prompt returns. A coroutine lambda reads its captures from the lambda object, which
    // therefore has to outlive the call; the shared prompt keeps it until TearDown.
    AgrovetFinancingScreen::disputeReasonPrompt() = [&reason](QWidget *) -> QCoro::Task<std::optional<QString>> {
        co_return reason;
    };
    // Called directly instead of through the button, so runTask can see it to its end and the zero
    // calls below are not just a request still on its way.
    runTask(screen->disputeDeduction({{QStringLiteral("line_id"), QStringLiteral("line-0")}}));
    EXPECT_EQ(calls, 0) << "a reason under 3 characters is not sent";
    EXPECT_TRUE(notice().isEmpty());

    reason = QStringLiteral("  Charged twice for the same order ");
    // This time the path runs from the button, which has to pass on the id of its own line.
    // Waiting for both the call and the toast covers the whole way through the reply.
    Ui::click(screen, QStringLiteral("creditLedgerDispute"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0 && !notice().isEmpty(); }, 20000));
    settle();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(sent.value(QStringLiteral("p_line_id")).toString(), QStringLiteral("line-0"));
    // The surrounding spaces are trimmed before sending.
    EXPECT_EQ(sent.value(QStringLiteral("p_reason")).toString(), QStringLiteral("Charged twice for the same order"));
    EXPECT_EQ(notice(), QStringLiteral("Dispute submitted. Only this amount is held pending review."));
}

// The dispute reason is asked in a dialog over the ledger, on a phone too: Submit hands back
// what was typed, Cancel nothing, and a press beside the dialog or Escape loses nothing typed.
TEST(CreditDisputeReasonTest, TheReasonIsAskedInTheSharedModal)
{
    // Two passes: Submit in a window 1000 wide, Cancel in one 390 wide, each with a fresh window.
    for (const bool submit : {true, false}) {
        SCOPED_TRACE(submit);
        QWidget window;
        window.resize(submit ? 1000 : 390, 700);
        window.show();
        // The outer optional says whether the task has delivered a result, the inner one whether
        // there is a reason. Cancel therefore gives a filled outer optional holding nullopt.
        std::optional<std::optional<QString>> answer;
        bool done = false;
        std::exception_ptr error;
        // The task starts here and reports through these variables while the test goes on
        // operating the dialog. They are declared before it, so they are destroyed after it.
        auto task = detail::capture(AgrovetFinancingScreen::askDisputeReason(&window), answer, error, done);
        auto *dialog = Ui::waitFor<QWidget>(&window, QStringLiteral("creditDisputeDialog"));
        ASSERT_NE(dialog, nullptr);
        // The dialog is a child laid over the window, not a top-level window of its own.
        EXPECT_FALSE(dialog->isWindow());
        ResponsiveModal *modal = ResponsiveModal::of(dialog);
        ASSERT_NE(modal, nullptr);
        EXPECT_TRUE(modal->hasHeader());
        QTest::keyClicks(Ui::find<QPlainTextEdit>(&window, QStringLiteral("creditDisputeReason")),
                         QStringLiteral("Fertiliser was never collected"));
        // Holds at 390 wide as well: the narrow window does not switch the modal to another form.
        EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
        {
            // A QPointer turns null when its object is deleted, so a modal closed by the press or
            // by Escape is noticed without touching a dangling pointer.
            QPointer<ResponsiveModal> kept(modal);
            modal->pressBarrier();
            QTest::keyClick(modal, Qt::Key_Escape);
            QCoreApplication::processEvents();
            ASSERT_TRUE(kept);
            EXPECT_FALSE(done);
        }
        ASSERT_TRUE(Ui::click(&window, submit ? QStringLiteral("creditDisputeSubmit") : QStringLiteral("creditDisputeCancel")));
        detail::runLoopUntil(done, 5000);
        // Guards the dereference below in case the loop gave up after five seconds.
        ASSERT_TRUE(answer.has_value());
        // On Submit the full sentence must come back, which also proves that the press beside the
        // dialog and Escape left the text intact. On Cancel the typed text is dropped.
        EXPECT_EQ(*answer, submit ? std::optional<QString>(QStringLiteral("Fertiliser was never collected")) : std::nullopt);
    }
}
