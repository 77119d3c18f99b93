/*
 * Shows one agrovet application as a top bar, two cards of declared facts and a decision bar, then
 * sends the reviewer's verdict. The constructor builds everything once from the application map
 * held by the base page. The reject and approve buttons both lead to submitDecision, which checks
 * the note and the application id before it hands a deferred request to the base page's
 * sendDecision. The decision strings chosen in the constructor travel unchanged to the app state
 * call, so the buttons, the comparison and the service must agree on them.
 */
#include "screens/admin/agrovet_review_screen.h"

#include "screens/admin/admin_review_components.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

AgrovetReviewScreen::AgrovetReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose, QWidget *parent)
    : AdminReviewPage(state, std::move(application), std::move(onClose), parent)
{
    setObjectName(QStringLiteral("agrovetReviewScreen"));
    setStyleSheet(AppTheme::sheet(QStringLiteral("#agrovetReviewScreen { background: %slate100; }")));
    // Reads the base class member because the application parameter has already been moved from.
    const QVariantMap &row = m_application;
    auto *page = Kit::column(this, {0, 0, 0, 0}, 0);
    TopBar bar;
    bar.backTooltip = QStringLiteral("Back to Agrovet Queue");
    bar.icon = QStringLiteral("local_pharmacy");
    bar.tileTint = AppTheme::Palette::teal100;
    bar.iconColor = AppTheme::Palette::teal700;
    bar.title = ReviewRules::textOr(row, QStringLiteral("store_name"), QStringLiteral("Agrovet Entity"));
    bar.status = ReviewRules::textOr(row, QStringLiteral("status"), QStringLiteral("submitted"));
    bar.subtitle = QStringLiteral("Applicant: ") + ReviewRules::textOr(row, QStringLiteral("applicant_name"), QStringLiteral("N/A"))
        + QStringLiteral(" · ") + ReviewRules::textOr(row, QStringLiteral("applicant_phone"), QString());
    page->addWidget(buildTopBar(bar));

    // The cards go into the layout returned here, while buildDecisionBar later gets the page
    // layout itself, so the decision bar is not part of the card column.
    QVBoxLayout *body = buildBody(page, 1000);
    auto *store = new QWidget;
    auto *s = Kit::column(store, {0, 0, 0, 0}, 2);
    // Rows that pass row.value directly hand over an invalid QVariant when the key is absent and
    // leave that case to buildReviewInfoItem; rows that go through textOr choose their own
    // fallback text.
    s->addWidget(buildReviewInfoItem(QStringLiteral("Store Name"), row.value(QStringLiteral("store_name")), store));
    s->addWidget(buildReviewInfoItem(QStringLiteral("Applicant Name"), row.value(QStringLiteral("applicant_name")), store));
    s->addWidget(buildReviewInfoItem(QStringLiteral("Applicant Phone"),
                                     ReviewRules::textOr(row, QStringLiteral("applicant_phone"), QString()), store, true));
    s->addWidget(buildReviewInfoItem(QStringLiteral("Town / Market Center"), row.value(QStringLiteral("town")), store));
    s->addWidget(buildReviewInfoItem(QStringLiteral("Prominent Landmark"), row.value(QStringLiteral("landmark")), store));
    s->addWidget(buildReviewInfoItem(QStringLiteral("Coverage Radius"),
                                     ReviewRules::textOr(row, QStringLiteral("coverage_radius_km"), QStringLiteral("N/A"))
                                         + QStringLiteral(" km"),
                                     store));
    s->addWidget(buildReviewInfoItem(QStringLiteral("Application ID"), ReviewRules::textOr(row, QStringLiteral("id"), QString()),
                                     store, true));
    body->addWidget(buildReviewSectionCard(store, QStringLiteral("store"), QStringLiteral("Retail Store Identification"), this));

    auto *credentials = new QWidget;
    auto *c = Kit::column(credentials, {0, 0, 0, 0}, 2);
    c->addWidget(buildReviewInfoItem(QStringLiteral("Business Permit Number"),
                                     ReviewRules::textOr(row, QStringLiteral("business_permit_number"),
                                                         QStringLiteral("Under Verification")),
                                     credentials, true));
    c->addWidget(buildReviewInfoItem(QStringLiteral("Agrochemical License"),
                                     ReviewRules::textOr(row, QStringLiteral("agrochemical_license_no"), QStringLiteral("Under Review")),
                                     credentials, true));
    // Both coordinates are needed before a position is shown. With the texts -1.28 and 36.82 the
    // row reads "-1.28, 36.82"; with only one of them it reads "Not Captured".
    const bool located = ReviewRules::present(row, QStringLiteral("latitude")) && ReviewRules::present(row, QStringLiteral("longitude"));
    c->addWidget(buildReviewInfoItem(QStringLiteral("Inspection Geolocation"),
                                     located ? ReviewRules::textOr(row, QStringLiteral("latitude"), QString()) + QStringLiteral(", ")
                                                   + ReviewRules::textOr(row, QStringLiteral("longitude"), QString())
                                             : QStringLiteral("Not Captured"),
                                     credentials, true));
    body->addWidget(buildReviewSectionCard(credentials, QStringLiteral("verified_user"),
                                           QStringLiteral("Regulatory & Trade Credentials"), this));
    // The stretch takes the spare height, so the cards stay at the top in a tall window.
    body->addStretch(1);

    const DecisionButtons buttons = buildDecisionButtons(QStringLiteral("agrovet"), QStringLiteral("Reject Agrovet"),
                                                         QStringLiteral("Verify Agrovet"), QStringLiteral("agrovetVerify"));
    // The returned task is dropped: a QCoro task runs on without its owner, so the slot has
    // nothing to wait for.
    connect(buttons.reject, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("rejected")); });
    connect(buttons.approve, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("verified")); });
    DecisionBar decision;
    decision.remarks = {QStringLiteral("Agrochemical distributor certificate verified"),
                        QStringLiteral("Missing valid county single business permit"),
                        QStringLiteral("Physical inspection satisfied")};
    decision.noteLabel = QStringLiteral("Audit Decision Note / Reason");
    decision.noteHint = QStringLiteral("Enter compliance remarks or required changes (mandatory for rejection)...");
    decision.noteBesideButtons = true;
    buildDecisionBar(page, decision, {buttons.cancel, buttons.reject, buttons.approve});
}

// Takes the decision by value because the coroutine can outlive the caller's temporary string once
// it suspends at co_await.
QCoro::Task<> AgrovetReviewScreen::submitDecision(QString decision)
{
    // A false result ends the submission before any request is built; the note hint in the
    // constructor calls a note mandatory for a rejection.
    if (!hasExplanatoryNote(decision))
        co_return;
    const QString id = ReviewRules::textOr(m_application, QStringLiteral("id"), QString());
    if (id.isEmpty()) {
        ReviewUi::showSnack(this, QStringLiteral("Agrovet application ID is missing."), ReviewUi::kRed);
        co_return;
    }
    const bool verified = decision == QLatin1String("verified");
    // Nothing is sent yet: the call is made when the function is invoked. The id, decision and
    // note are copied now, so later edits to the note field cannot change what this submission
    // carries.
    std::function<QCoro::Task<QVariantMap>()> send = [this, id, decision, note = sentNote()] {
        return m_state.reviewAgrovetRegistrationApplication(id, decision, note);
    };
    const QString failurePrefix = QStringLiteral("Agrovet action failed: ");
    // For "rejected" this gives "Agrovet status updated to rejected." in slate; "verified" has its
    // own wording and green.
    const QString successText = verified ? QStringLiteral("Agrovet verified successfully.")
                                         : QStringLiteral("Agrovet status updated to ") + decision + QLatin1Char('.');
    const QRgb successColor = verified ? ReviewUi::kGreen : ReviewUi::kSlate;
    co_await sendDecision(std::move(send), failurePrefix, successText, successColor);
}
