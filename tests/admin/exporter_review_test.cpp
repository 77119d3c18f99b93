/*
 * Drives the exporter application screen against a fake backend and checks what the admin sees and
 * what is sent. The fixture seeds documents for application EX-3 and one for another application,
 * then open() builds the screen in a real window. Its close callback writes to an optional, so a
 * test can tell "still open" from "closed". Each test arranges the backend's replies before the
 * step that needs them, waits until the documents have been read, acts on a tile, button or
 * method, and then reads the recorded RPC calls, the clipboard, the toast or the labels.
 */
#include "admin_fixture.h"

#include "screens/admin/exporter_review_screen.h"
#include "screens/admin/review_document_tile.h"
#include "support/recording_clipboard.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/toast_widget.h"

#include <QtGui/QFontInfo>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <optional>

namespace {

class ExporterReviewTest : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        // Seeded before open(), because the screen reads its documents without a test asking for
        // it.
        FakeTable &documents = m_backend.table(QStringLiteral("exporter_application_documents"));
        documents.insert(QJsonObject{{"document_id", "DOC-1"}, {"exporter_application_id", "EX-3"},
                                     {"document_type", "export_licence"}, {"file_name", "licence-2026.pdf"},
                                     {"storage_path", "EX-3/licence-2026.pdf"}, {"review_status", "pending"}});
        // Already verified in the seed, so the tests also see a tile whose verdict was given
        // before the screen opened.
        documents.insert(QJsonObject{{"document_id", "DOC-2"}, {"exporter_application_id", "EX-3"},
                                     {"document_type", "warehouse_permit"}, {"file_name", "permit.jpg"},
                                     {"storage_path", "EX-3/permit.jpg"}, {"review_status", "verified"}});
        // Belongs to another application. The size checks of 2 fail if the screen's read is not
        // limited to EX-3.
        documents.insert(QJsonObject{{"document_id", "DOC-9"}, {"exporter_application_id", "EX-OTHER"},
                                     {"document_type", "export_licence"}, {"storage_path", "x.pdf"}});
    }
    void TearDown() override
    {
        // The window owns the screen, which works on the fixture's state and writes to closed
        // through its callback, so it goes before the base fixture is torn down. A null window is
        // harmless to delete.
        delete window;
        AdminFixture::TearDown();
    }

    // Builds the screen in a window without margins and shows it. It returns before the documents
    // are read, so a caller has to wait for documentsLoaded() first.
    ExporterReviewScreen *open()
    {
        window = new QWidget;
        window->resize(1100, 860);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The row leaves out country, jurisdiction and storage capacity on purpose: the test on
        // absent values relies on these gaps.
        const QVariantMap row{{QStringLiteral("exporter_application_id"), QStringLiteral("EX-3")},
                              {QStringLiteral("legal_name"), QStringLiteral("Nyeri Highlands Exporters Ltd")},
                              {QStringLiteral("status"), QStringLiteral("submitted")}};
        auto *screen = new ExporterReviewScreen(*state, row, [this](bool changed) { closed = changed; }, window);
        layout->addWidget(screen);
        window->show();
        return screen;
    }

    // The documents come newest type first; the licence's row.
    int licenceRow(ExporterReviewScreen *screen) const
    {
        // Searches by document id, so a caller does not depend on the order. With warehouse_permit
        // before export_licence the answer is 1; before the documents are read it is -1, and
        // value(-1) on the list then gives an empty map.
        for (int i = 0; i < screen->documents().size(); ++i)
            if (screen->documents().at(i).value(QStringLiteral("document_id")) == QLatin1String("DOC-1"))
                return i;
        return -1;
    }

    ReviewDocumentTile *tile(int row) const
    {
        // The null check matters for row 0: an absent documentRow property turns into 0 with
        // toInt(), so a tile without a row would otherwise pass for the first one.
        for (ReviewDocumentTile *t : window->findChildren<ReviewDocumentTile *>())
            if (t->property("documentRow").toInt() == row && !t->property("documentRow").isNull())
                return t;
        return nullptr;
    }

    QString notice() const
    {
        // Hidden toasts are passed over, and an empty string means that no notice is on show.
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }

    QWidget *window = nullptr;
    // Empty until the screen calls back; afterwards it holds the callback's changed flag.
    // Resetting it to a plain bool would lose the difference between "not closed" and "closed
    // without a change".
    std::optional<bool> closed;
};

} // namespace

TEST_F(ExporterReviewTest, ADocumentVerdictMarksTheDocumentAndItsButtonsStayOffered)
{
    // The reply takes 150 ms, so the checks straight after the click run while the verdict is
    // still on its way.
    FakeReply slow = FakeReply::json(200, QJsonValue());
    slow.delayMs = 150;
    m_backend.onRpc(QStringLiteral("review_exporter_compliance_document"), [slow](const QJsonObject &) { return slow; });
    ExporterReviewScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    ASSERT_EQ(screen->documents().size(), 2);
    EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_exporter_review"));

    // The file name in a fixed-pitch type.
    for (ReviewDocumentTile *t : window->findChildren<ReviewDocumentTile *>()) {
        auto *file = t->findChild<QLabel *>(QStringLiteral("documentFileName"));
        ASSERT_TRUE(file);
        EXPECT_TRUE(QFontInfo(file->font()).fixedPitch()) << file->text().toStdString();
    }
    // Ordered by document type, descending.
    EXPECT_EQ(screen->documents().value(0).value(QStringLiteral("document_id")).toString(), QStringLiteral("DOC-2"));
    const int row = licenceRow(screen);
    ASSERT_EQ(row, 1);
    ASSERT_TRUE(tile(row));
    // The tile is looked up anew for each use instead of being kept in a pointer, so the test does
    // not depend on the same widget living through the verdict.
    tile(row)->verifyButton()->click();
    EXPECT_TRUE(tile(row)->verifyButton()->isEnabled());
    EXPECT_TRUE(tile(row)->rejectButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documents().value(row).value(QStringLiteral("review_status")) == QLatin1String("verified"); }, 3000));
    // One click must give one call, carrying the licence's id and a true verdict.
    const QList<QJsonObject> verdicts = rpcCalls(QStringLiteral("review_exporter_compliance_document"));
    ASSERT_EQ(verdicts.size(), 1);
    EXPECT_EQ(verdicts[0].value("p_document_id").toString(), QStringLiteral("DOC-1"));
    EXPECT_TRUE(verdicts[0].value("p_verified").toBool());
    // The badge reads the verdict at once; both verdicts stay offered on every tile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile(row) && tile(row)->findChild<QLabel *>(QStringLiteral("reviewStatusBadge"))
                                                           && tile(row)->findChild<QLabel *>(QStringLiteral("reviewStatusBadge"))->text()
                                                               == QLatin1String("VERIFIED"); }, 3000));
    // Row 0 was verified by the seed and row 1 just now, so both ways of becoming verified are
    // covered. isHidden() tells whether the button itself was hidden, whatever its parents do.
    for (const int shown : {0, row}) {
        EXPECT_FALSE(tile(shown)->verifyButton()->isHidden()) << shown;
        EXPECT_FALSE(tile(shown)->rejectButton()->isHidden()) << shown;
    }
}

// Codes and a capacity the application does not hold: the header says "—" where its rows
// say "Not Provided", never a stand-in country, jurisdiction or 0 kg.
TEST_F(ExporterReviewTest, TheHeaderAndTheRowsAgreeOnWhatTheApplicationDoesNotHold)
{
    ExporterReviewScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    QStringList shown;
    // The header line has no object name here, so the text of each label is gathered and searched
    // for it.
    for (QLabel *label : screen->findChildren<QLabel *>())
        shown.append(label->text());
    EXPECT_TRUE(shown.contains(QStringLiteral("— · Jurisdiction: —"))) << shown.join(QLatin1Char('|')).toStdString();
    auto rowValue = [screen](const char *label) {
        QWidget *row = screen->findChild<QWidget *>(QStringLiteral("reviewInfo:") + QString::fromUtf8(label));
        QLabel *value = row ? row->findChild<QLabel *>(QStringLiteral("reviewInfoValue")) : nullptr;
        return value ? value->text() : QStringLiteral("<none>");
    };
    for (const char *label : {"Country Code", "Regulatory Jurisdiction", "Storage Capacity"})
        EXPECT_EQ(rowValue(label), QStringLiteral("Not Provided")) << label;
}

TEST_F(ExporterReviewTest, TheInspectionLinkIsCopiedWithTheTicketOrTheSignedUrl)
{
    // The handler holds this variable by reference and reads it on each call, so changing it later
    // changes the next reply.
    QJsonValue ticket = QStringLiteral("TK-55");
    m_backend.onRpc(QStringLiteral("create_document_inspection_ticket"),
                    [&ticket](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"ticket", ticket}}); });
    // The key is the bucket name followed by DOC-1's storage_path, the same path the signed link
    // is expected to contain.
    m_backend.objects().insert(QStringLiteral("exporter-compliance-documents/EX-3/licence-2026.pdf"), QByteArray("%PDF"));
    ExporterReviewScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    const QVariantMap licence = screen->documents().value(licenceRow(screen));

    runTask(screen->copyInspectionLink(licence));
    ASSERT_FALSE(RecordingClipboard::installed().copies().isEmpty());
    EXPECT_TRUE(RecordingClipboard::installed().text().endsWith(QStringLiteral("/inspect-doc/?ticket=TK-55")))
        << RecordingClipboard::installed().text().toStdString();
    const QJsonObject asked = rpcCalls(QStringLiteral("create_document_inspection_ticket")).value(0);
    EXPECT_EQ(asked.value("p_category").toString(), QStringLiteral("exporter"));
    EXPECT_EQ(asked.value("p_document_id").toString(), QStringLiteral("DOC-1"));

    // A null ticket makes the second copy take the other route: the link is then the storage's
    // signed URL instead of the inspection page.
    ticket = QJsonValue();
    runTask(screen->copyInspectionLink(licence));
    EXPECT_TRUE(RecordingClipboard::installed().text().contains(
        QStringLiteral("/object/sign/exporter-compliance-documents/EX-3/licence-2026.pdf")))
        << RecordingClipboard::installed().text().toStdString();
}

// A rejection needs no note, and the device asks no right of its own: the backend's refusal
// is told after the screen's prefix, with the note kept.
TEST_F(ExporterReviewTest, ARejectionIsSentWithoutANoteAndTheBackendsRefusalIsTold)
{
    m_backend.onRpc(QStringLiteral("review_exporter_application"), [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Platform administrator role required."}});
    });
    ExporterReviewScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    // Cleared before the click, so a check of this flag on the device would keep the call from
    // being sent and the wait below would run out.
    state->isPlatformAdmin = false;
    window->findChild<QPushButton *>(QStringLiteral("exporterReject"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rpcCalls(QStringLiteral("review_exporter_application")).isEmpty(); }, 3000));
    // isNull() is true for a JSON null and false for a missing key, so this also proves that
    // p_reason is sent explicitly.
    EXPECT_TRUE(rpcCalls(QStringLiteral("review_exporter_application")).value(0).value("p_reason").isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isSubmitting(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 3000));
    EXPECT_EQ(notice(), QStringLiteral("Exporter review failed: Platform administrator role required."));
    // A refused decision leaves the screen open: the callback has not run.
    EXPECT_FALSE(closed.has_value());
}

// Documents that could not be read are not "no documents": the list shows the error view,
// in words and without the database's text, and Retry reads them again.
TEST_F(ExporterReviewTest, AFailedDocumentLoadShowsTheErrorWithRetryNotAnEmptyList)
{
    // Set up before open(), since the read that has to fail starts there. The path ties the
    // failure to the documents' table.
    m_backend.failNext(FakeReply::json(403, QJsonObject{{"code", "42501"},
                                                        {"message", "permission denied for table exporter_application_documents"}}),
                       QStringLiteral("/rest/v1/exporter_application_documents"));
    ExporterReviewScreen *screen = open();
    // documentsLoaded() turns true after a failed read as well: it says that the reading has
    // ended, not that it succeeded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ui::find(window, QStringLiteral("exporterDocuments")) != nullptr; }, 5000));
    EXPECT_EQ(Ui::find(window, QStringLiteral("exporterNoDocuments")), nullptr);
    auto *area = Ui::find(window, QStringLiteral("exporterDocuments"));
    ASSERT_TRUE(area);
    auto *title = Ui::find<QLabel>(area, QStringLiteral("errorStateTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Could not load the compliance documents."));
    // Neither the table's name nor the database's error code may reach a label, and the text must
    // not send the admin to "Settings".
    for (QLabel *label : area->findChildren<QLabel *>()) {
        EXPECT_FALSE(label->text().contains(QLatin1String("exporter_application_documents"))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QLatin1String("42501"))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QLatin1String("Settings"))) << label->text().toStdString();
    }
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_exporter_review_documents_failed"));

    auto *retry = Ui::find<QPushButton>(area, QStringLiteral("errorStateRetry"));
    ASSERT_TRUE(retry);
    retry->click();
    // The prepared failure was used up by the first read, so the retry gets the two seeded rows.
    // Waiting for the tiles too makes sure the list has been drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documents().size() == 2 && tile(0) && tile(1); }, 5000));
    // The area found before the retry is searched again, so this relies on the screen keeping that
    // widget and changing its contents.
    EXPECT_EQ(Ui::find(area, QStringLiteral("appErrorStateView")), nullptr);
}
