// The three payload kinds drawn by QrView and read back by the decoder the scanner uses.
#include "device_fixture.h"
#include "platform/qr/qr_encoder.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "utils/supabase_config.h"
#include "widgets/qr_view.h"

namespace {

struct QrKind {
    const char *name;
    QString text;
};

QList<QrKind> qrPayloadKinds()
{
    return {
        {"harvest_label", kDeviceHarvestLabel},
        {"dispatch_ticket", WaybillPdfService::dispatchQrPayload(kDeviceDispatchToken, QStringLiteral("WB-1"))},
        {"passport_link", SupabaseConfig::publicConsignmentPassportUrl(kDevicePassportToken,
                                                                       QStringLiteral("https://passport.kavendu.example/"))},
    };
}

class QrRoundTripTest : public PlatformFixture {};

TEST_F(QrRoundTripTest, EveryPayloadKindSurvivesTheScreenAndTheDecoder)
{
    for (const QrKind &kind : qrPayloadKinds()) {
        for (const int side : {120, 240}) {
            QrView view(kind.text);
            view.resize(side, side);
            const QImage grabbed = view.grab().toImage();
            if (side == 240)
                saveSnapshot(&view, QStringLiteral("device_qr_%1").arg(QString::fromLatin1(kind.name)));
            EXPECT_EQ(deviceDecodedTexts(grabbed), QStringList{kind.text}) << kind.name << " at " << side << " px";
        }
    }
}

TEST_F(QrRoundTripTest, CodesUseLevelLAndTheSmallestSymbol)
{
    // 70 bytes fit version 4 (33 modules) at level L; level M would need version 5.
    const QString dispatch = QStringLiteral("KV1:D:") + QString(64, QLatin1Char('a'));
    EXPECT_EQ(QrEncoder::encode(dispatch).size(), 33);
    EXPECT_EQ(QrEncoder::encode(QStringLiteral("WB-1")).size(), 21);
    // An empty label still gives a code (an empty output lot code on a grade card).
    const QrMatrix empty = QrEncoder::encode(QString());
    EXPECT_EQ(empty.size(), 21);
    // Non-ASCII text is carried as UTF-8.
    const QString name = QStringLiteral("Kahawa Bora — Nyeri");
    EXPECT_EQ(deviceDecodedTexts(QrEncoder::toImage(QrEncoder::encode(name), 6)), QStringList{name});
    EXPECT_THROW(QrEncoder::encode(QString(8000, QLatin1Char('9'))), std::runtime_error);
}

TEST_F(QrRoundTripTest, TheViewStaysSquareAndShowsNothingForAnImpossibleText)
{
    QrView view;
    EXPECT_TRUE(view.hasHeightForWidth());
    EXPECT_EQ(view.heightForWidth(180), 180);
    view.setText(QString(8000, QLatin1Char('9')));
    EXPECT_TRUE(view.matrix().isEmpty());
    view.resize(160, 160);
    EXPECT_TRUE(deviceDecodedTexts(view.grab().toImage()).isEmpty());
    view.setText(QStringLiteral("KV1:H:ok"));
    EXPECT_EQ(deviceDecodedTexts(view.grab().toImage()), QStringList{QStringLiteral("KV1:H:ok")});
}

} // namespace
