// The public product passport: the ensure operation against the fake backend, and the
// card: when it shows, the link and its QR (read back module by module from the shared
// PNG), sharing, copying and the busy share.
#include "exporter/exporter_fixture.h"

#include "platform/build_settings.h"
#include "platform/qr/qr_encoder.h"
#include "screens/consignments/passport_card.h"
#include "services/exporter/exporter_errors.h"
#include "support/recording_clipboard.h"
#include "support/recording_document_sink.h"
#include "support/visual_checks.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <qcoro/qcorotimer.h>

namespace {

// 60 plain characters and four that a query would split at.
const QString kPassportOddToken = QString(60, QLatin1Char('a')) + QStringLiteral("&= /");
// Each of the four becomes a percent code: "&" is %26, "=" is %3D, the space is %20 and not "+",
// and "/" is %2F. The raw token is 60 + 4 = 64 characters, the length the card asks for.
const QString kPassportOddTokenEncoded = QString(60, QLatin1Char('a')) + QStringLiteral("%26%3D%20%2F");

// A share sheet that stays open until the test lets it close.
class PassportHeldSink final : public DocumentSink
{
public:
    QCoro::Task<ShareOutcome> share(QByteArray, QString fileName, QString, QString, QString) override
    {
        // Noted before the wait, so a test can count the started shares while this one is still
        // held open.
        names.append(fileName);
        // QCoro's own wait on a timer (its timeout signal is a private one).
        co_await gate;
        co_return ShareOutcome::dismissed;
    }
    // The test starts this timer with a long time and later restarts it with zero, which lets the
    // share go on.
    QTimer gate;
    QStringList names;
};

class ConsignPassportTest : public ExporterFixture
{
protected:
    PublicPassportCard *showCard(const QString &token, int width = 420)
    {
        // Replacing the host deletes the former one together with its card, so a pointer from an
        // earlier call is dead after this line.
        host = std::make_unique<QWidget>();
        host->resize(width, 640);
        auto *layout = new QVBoxLayout(host.get());
        auto *card = new PublicPassportCard(token, host.get());
        layout->addWidget(card);
        layout->addStretch(1);
        host->show();
        settle();
        return card;
    }
    static QString passportBase()
    {
        // Trailing slashes come off because the link adds "/?token=" itself; a base that ends in a
        // slash would otherwise give two in a row.
        QString base = BuildSettings::passportBaseUrl();
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base;
    }
    // Runs a task that should throw and returns the short text of the error. A task that succeeds
    // gives "no failure", which then fails the caller's comparison.
    QString failureOf(QCoro::Task<QVariantMap> task)
    {
        try {
            runTask(std::move(task));
        } catch (...) {
            return ExporterErrors::shortText(std::current_exception());
        }
        return QStringLiteral("no failure");
    }
};

} // namespace

TEST_F(ConsignPassportTest, EnsureSendsTheConsignmentAndReadsOneRecord)
{
    // The reply is a list with one record, and the caller receives that record and not the list.
    answer(QStringLiteral("ensure_exporter_consignment_public_passport"),
           QJsonArray{QJsonObject{{"token", "t-1"}, {"created_at", "2026-04-01"}}});
    const QVariantMap passport = runTask(state->ensureExporterConsignmentPublicPassport(QStringLiteral("c-31")));
    EXPECT_EQ(passport.value(QStringLiteral("token")).toString(), QStringLiteral("t-1"));
    EXPECT_EQ(calls.value(QStringLiteral("ensure_exporter_consignment_public_passport")),
              (QList<QJsonObject>{QJsonObject{{"p_consignment", "c-31"}}}));

    // An empty list, a null and a bare text hold no record. All three end in the same message, so
    // a caller does not get an empty passport.
    for (const QJsonValue &reply : {QJsonValue(QJsonArray()), QJsonValue(), QJsonValue(QStringLiteral("token"))}) {
        answer(QStringLiteral("ensure_exporter_consignment_public_passport"), reply);
        EXPECT_EQ(failureOf(state->ensureExporterConsignmentPublicPassport(QStringLiteral("c-31"))),
                  QStringLiteral("The public passport service returned invalid data."));
    }
    refuse(QStringLiteral("ensure_exporter_consignment_public_passport"), QStringLiteral("not delivered yet"));
    EXPECT_EQ(failureOf(state->ensureExporterConsignmentPublicPassport(QStringLiteral("c-31"))),
              QStringLiteral("not delivered yet"));

    state->isOnline = false;
    // Drops the requests made above, so that the empty list below speaks for the offline call
    // alone: it fails before anything is sent.
    m_backend.clearRequests();
    EXPECT_EQ(failureOf(state->ensureExporterConsignmentPublicPassport(QStringLiteral("c-31"))),
              QStringLiteral("Public product passport") + kGuardTail);
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

TEST_F(ConsignPassportTest, OnlyASixtyFourCharacterTokenShowsTheCard)
{
    // The lengths on both sides of 64 and the empty token; one character more is refused just like
    // one less.
    const QPair<int, bool> lengths[] = {{0, false}, {63, false}, {64, true}, {65, false}};
    for (const auto &[length, shown] : lengths) {
        PublicPassportCard *card = showCard(QString(length, QLatin1Char('f')));
        EXPECT_EQ(card->hasPassport(), shown) << length;
        EXPECT_EQ(card->isVisible(), shown) << length;
        EXPECT_EQ(bool(named(QStringLiteral("passportQr"))), shown) << length;
    }
}

TEST_F(ConsignPassportTest, TheLinkIsEncodedInTheTextAndInTheSharedQr)
{
    PublicPassportCard *card = showCard(kPassportOddToken);
    const QString link = passportBase() + QStringLiteral("/?token=") + kPassportOddTokenEncoded;
    EXPECT_EQ(card->link(), link);
    auto *linkText = named<QTextEdit>(QStringLiteral("passportLink"));
    ASSERT_TRUE(linkText);
    EXPECT_EQ(linkText->toPlainText(), link);
    // The whole link is on screen at phone width: no line is cut off.
    EXPECT_GE(linkText->height(), int(linkText->document()->size().height()));
    EXPECT_LE(linkText->document()->idealWidth(), linkText->viewport()->width() + 1);
    saveSnapshot(host.get(), QStringLiteral("passport_card_420"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();

    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("passportShareButton")));
    ASSERT_TRUE(waitUntil([card] { return !card->isBusy(); }));
    const QList<RecordingDocumentSink::Shared> &shared = RecordingDocumentSink::installed().shared();
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.at(0).fileName, QStringLiteral("kavendu-product-passport-qr.png"));
    EXPECT_EQ(shared.at(0).mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(shared.at(0).subject, QStringLiteral("Kavendu product passport QR code"));
    EXPECT_EQ(shared.at(0).text, QStringLiteral("Scan this Kavendu product passport to verify the produce source: ") + link);

    // 210 × 210 px: a white margin of 10 px, then the modules of the link's level-L symbol.
    const QImage image = QImage::fromData(shared.at(0).bytes, "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(210, 210));
    for (int i = 0; i < 210; ++i)
        for (const QPoint p : {QPoint(i, 4), QPoint(i, 205), QPoint(4, i), QPoint(205, i)})
            ASSERT_EQ(image.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    const QrMatrix expected = QrEncoder::encode(link);
    // The symbol fills the 190 px between the margins, so a module is rarely a whole number of
    // pixels. With 37 modules it would be about 5.14 px wide, and the first centre would fall at
    // 10 + 2.57, pixel 12. Sampling at centres keeps clear of the edges.
    const double module = 190.0 / expected.size();
    int mismatches = 0;
    for (int y = 0; y < expected.size(); ++y)
        for (int x = 0; x < expected.size(); ++x) {
            const QRgb px = image.pixel(int(10 + (x + 0.5) * module), int(10 + (y + 0.5) * module));
            // Adds one wherever the picture and the encoder disagree, so a failure tells how many
            // modules are wrong.
            mismatches += (qGray(px) < 128) != expected.isDark(x, y);
        }
    EXPECT_EQ(mismatches, 0);

    // A second share from the same card shows that the first one left the button ready for use and
    // that the file name stays the same.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("passportShareButton")));
    ASSERT_TRUE(waitUntil([] { return RecordingDocumentSink::installed().shared().size() == 2; }));
    EXPECT_EQ(RecordingDocumentSink::installed().shared().at(1).fileName, shared.at(0).fileName);
}

TEST_F(ConsignPassportTest, ABusyShareBlocksOnlyItselfAndAFailureIsReported)
{
    auto held = std::make_unique<PassportHeldSink>();
    // The registry takes ownership below, so this plain pointer is kept to reach the timer and the
    // names.
    PassportHeldSink *sink = held.get();
    sink->gate.setSingleShot(true);
    sink->gate.start(std::chrono::hours(1)); // released below
    PlatformRegistry::install<DocumentSink>(std::move(held));
    PublicPassportCard *card = showCard(QString(64, QLatin1Char('b')), 1100);

    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("passportShareButton")));
    auto *share = named<QPushButton>(QStringLiteral("passportShareButton"));
    EXPECT_TRUE(card->isBusy());
    EXPECT_FALSE(share->isEnabled());
    EXPECT_EQ(share->text(), QStringLiteral("Preparing..."));
    EXPECT_TRUE(named(QStringLiteral("passportShareSpinner")));
    card->shareQrCode(card->link()); // a second start while one runs does nothing
    EXPECT_EQ(sink->names.size(), 1);
    saveSnapshot(host.get(), QStringLiteral("passport_card_sharing_1100"));

    // Copying has to work while the share is still held open: being busy blocks the share button
    // and not the rest of the card.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("passportCopyButton")));
    EXPECT_EQ(RecordingClipboard::installed().copies(), QStringList{card->link()});
    EXPECT_EQ(snackText(), QStringLiteral("Public passport link copied."));

    // Restarts the running timer with no delay; it fires once the event loop turns, and the held
    // share then ends as dismissed.
    sink->gate.start(0);
    ASSERT_TRUE(waitUntil([card] { return !card->isBusy(); }));
    EXPECT_TRUE(share->isEnabled());
    EXPECT_EQ(share->text(), QStringLiteral("Share QR code"));

    // The sink is exchanged after the held share has ended, so no share is still waiting on the
    // old one's timer.
    auto failing = std::make_unique<RecordingDocumentSink>();
    failing->failWith(QStringLiteral("No app can share images."));
    PlatformRegistry::install<DocumentSink>(std::move(failing));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("passportShareButton")));
    ASSERT_TRUE(waitUntil([card] { return !card->isBusy(); }));
    // The sink's own message follows a fixed beginning, and the button must be usable again after
    // the failure.
    EXPECT_EQ(snackText(), QStringLiteral("Could not prepare QR code: No app can share images."));
    EXPECT_TRUE(share->isEnabled());
}
