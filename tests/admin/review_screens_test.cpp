#include "admin_fixture.h"

#include "screens/admin/agrovet_review_screen.h"
#include "support/visual_checks.h"
#include "widgets/toast_widget.h"
#include "support/ui_driver.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <optional>

namespace {

QVariantMap reviewAgrovetRow()
{
    return {{QStringLiteral("id"), QStringLiteral("AG-7")},
            {QStringLiteral("store_name"), QStringLiteral("Karatina Farm Inputs")},
            {QStringLiteral("applicant_name"), QStringLiteral("Grace Muthoni")},
            {QStringLiteral("applicant_phone"), QStringLiteral("+254733000444")},
            {QStringLiteral("town"), QStringLiteral("Karatina")},
            {QStringLiteral("landmark"), QStringLiteral("Opposite the market")},
            {QStringLiteral("coverage_radius_km"), 15},
            {QStringLiteral("business_permit_number"), QStringLiteral("NYR/2026/0042")},
            {QStringLiteral("status"), QStringLiteral("submitted")}};
}

class ReviewScreensTest : public AdminFixture
{
protected:
    void TearDown() override
    {
        delete window;
        AdminFixture::TearDown();
    }

    AgrovetReviewScreen *openAgrovet(int width)
    {
        window = new QWidget;
        window->resize(width, 820);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new AgrovetReviewScreen(*state, reviewAgrovetRow(), [this](bool changed) { closed = changed; }, window);
        layout->addWidget(screen);
        window->show();
        Ui::settle();
        return screen;
    }

    QString notice() const
    {
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }

    QWidget *window = nullptr;
    std::optional<bool> closed;
};

} // namespace

TEST_F(ReviewScreensTest, AgrovetVerificationHoldsItsControlsAndClosesAsRecordedOnAnOddAnswer)
{
    FakeReply slow = FakeReply::json(200, QJsonValue(QStringLiteral("done"))); // not a map
    slow.delayMs = 150;
    m_backend.onRpc(QStringLiteral("review_agrovet_registration"), [slow](const QJsonObject &) { return slow; });
    AgrovetReviewScreen *screen = openAgrovet(1100);
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_agrovet_review"));

    auto *verify = screen->findChild<QPushButton *>(QStringLiteral("agrovetVerify"));
    ASSERT_TRUE(verify);
    verify->click();
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(verify->isVisible());
    EXPECT_FALSE(screen->noteField()->isEnabled());
    saveSnapshot(window, QStringLiteral("admin_agrovet_review_sending"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 5000));
    EXPECT_TRUE(*closed);
    const QJsonObject sent = rpcCalls(QStringLiteral("review_agrovet_registration")).value(0);
    EXPECT_EQ(sent.value("p_application_id").toString(), QStringLiteral("AG-7"));
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("verified"));
    EXPECT_TRUE(sent.value("p_review_note").isNull());
}

TEST_F(ReviewScreensTest, AgrovetRejectionNeedsANote)
{
    m_backend.onRpc(QStringLiteral("review_agrovet_registration"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "rejected"}}); });
    AgrovetReviewScreen *screen = openAgrovet(700);
    auto *reject = screen->findChild<QPushButton *>(QStringLiteral("agrovetReject"));
    ASSERT_TRUE(reject);
    reject->click();
    EXPECT_EQ(notice(), QStringLiteral("Please enter an explanatory audit note of at least 3 characters."));

    EXPECT_TRUE(rpcCalls(QStringLiteral("review_agrovet_registration")).isEmpty());
    saveSnapshot(window, QStringLiteral("admin_agrovet_review_narrow_refused"));

    screen->noteField()->setPlainText(QStringLiteral("  Missing valid county single business permit  "));
    reject->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
    EXPECT_EQ(rpcCalls(QStringLiteral("review_agrovet_registration")).value(0).value("p_review_note").toString(),
              QStringLiteral("Missing valid county single business permit"));
}
