#include "admin_fixture.h"

#include "screens/admin/farmer_kyc_review_screen.h"
#include "support/visual_checks.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <optional>

namespace {

QVariantMap kycReviewRow()
{
    const QVariantList plots{QVariantMap{{QStringLiteral("plot_id"), QStringLiteral("PL-1")},
                                         {QStringLiteral("plot_name"), QStringLiteral("Upper terrace")},
                                         {QStringLiteral("area_ha"), 1.25}}};
    return {{QStringLiteral("user_phone"), QStringLiteral(" +254711222333 ")},
            {QStringLiteral("farmer_name"), QStringLiteral("Peter Kamau")},
            {QStringLiteral("national_id"), QStringLiteral("28841234")},
            {QStringLiteral("county"), QStringLiteral("Murang'a")},
            {QStringLiteral("coop_name"), QStringLiteral("Kiriti Farmers Cooperative")},
            {QStringLiteral("kyc_status"), QStringLiteral("submitted")},
            {QStringLiteral("id_front_url"), QStringLiteral("/data/user/0/app/cache/id_front.jpg")},
            {QStringLiteral("plots"), plots}};
}

class FarmerKycReviewTest : public AdminFixture
{
protected:
    void TearDown() override
    {
        delete window;
        AdminFixture::TearDown();
    }

    FarmerKycReviewScreen *open(int width)
    {
        window = new QWidget;
        window->resize(width, 860);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new FarmerKycReviewScreen(*state, kycReviewRow(), [this](bool changed) { closed = changed; }, window);
        layout->addWidget(screen);
        window->show();
        QTest::qWait(20);
        return screen;
    }

    QWidget *window = nullptr;
    std::optional<bool> closed;
};

} // namespace

TEST_F(FarmerKycReviewTest, AnOfficerWithoutTheAdministratorFlagMayVerifyAFarmer)
{
    state->isPlatformAdmin = false;
    m_backend.onRpc(QStringLiteral("review_farmer_kyc_decision"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "verified"}}); });
    FarmerKycReviewScreen *screen = open(1100);
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_farmer_kyc_review"));
    screen->tabs()->setCurrentIndex(2);
    QTest::qWait(20);
    saveSnapshot(window, QStringLiteral("admin_farmer_kyc_review_plots"));

    window->findChild<QPushButton *>(QStringLiteral("kycVerify"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
    EXPECT_TRUE(*closed);
    const QJsonObject sent = rpcCalls(QStringLiteral("review_farmer_kyc_decision")).value(0);
    EXPECT_EQ(sent.value("p_target_phone").toString(), QStringLiteral("+254711222333"));
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("verified"));
    EXPECT_TRUE(sent.value("p_reason").isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return countCalls == 1; }, 3000)); // the counts follow
}

TEST_F(FarmerKycReviewTest, RequestingChangesNeedsANoteAndTheOfficerFlag)
{
    m_backend.onRpc(QStringLiteral("review_farmer_kyc_decision"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "changes_requested"}}); });
    FarmerKycReviewScreen *screen = open(800);
    auto *changes = window->findChild<QPushButton *>(QStringLiteral("kycRequestChanges"));
    ASSERT_TRUE(changes);
    changes->click();
    QTest::qWait(20);
    EXPECT_TRUE(rpcCalls(QStringLiteral("review_farmer_kyc_decision")).isEmpty());

    screen->noteField()->setPlainText(QStringLiteral("ID photo is blurred"));
    state->isComplianceOfficer = false;
    changes->click();
    QTest::qWait(50);
    EXPECT_TRUE(rpcCalls(QStringLiteral("review_farmer_kyc_decision")).isEmpty());
    EXPECT_FALSE(closed.has_value());
    EXPECT_FALSE(screen->isSubmitting());

    state->isComplianceOfficer = true;
    changes->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
    const QJsonObject sent = rpcCalls(QStringLiteral("review_farmer_kyc_decision")).value(0);
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("changes_requested"));
    EXPECT_EQ(sent.value("p_reason").toString(), QStringLiteral("ID photo is blurred"));
}
