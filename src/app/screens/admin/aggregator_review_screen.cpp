/*
 * Builds the full review page for one aggregator facility application: its profile, a set of tiles
 * for choosing the facility type, and a decision bar. The chosen type is held in `m_selectedType`,
 * and `refreshTiles` derives from it both the look of the tiles and the text of the verify button.
 * A press on either decision button goes to `submitDecision`, which checks the note and the phone,
 * captures the input and leaves the sending, the messages and the closing to the base page's
 * `sendDecision`.
 */
#include "screens/admin/aggregator_review_screen.h"

#include "screens/admin/admin_review_components.h"
#include "screens/admin/document_preview_widgets.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

// Lays out the page from top to bottom: top bar, scrolling body, decision bar. Both `std::move`
// calls empty the parameters, so the rest of the constructor reads `m_application` and not
// `application`.
AggregatorReviewScreen::AggregatorReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose,
                                               QWidget *parent)
    : AdminReviewPage(state, std::move(application), std::move(onClose), parent)
{
    setObjectName(QStringLiteral("aggregatorReviewScreen"));
    // The selector names this widget's object name, so the background does not spread to child
    // widgets. Changing one name without the other loses the colour.
    setStyleSheet(AppTheme::sheet(QStringLiteral("#aggregatorReviewScreen { background: %slate100; }")));
    const QVariantMap &row = m_application;
    // Set before the tiles exist; `refreshTiles` at the end marks the matching one. An application
    // without a type starts on "collection_hub".
    m_selectedType = ReviewRules::textOr(row, QStringLiteral("primary_facility_type"), QStringLiteral("collection_hub"));

    auto *page = Kit::column(this, {0, 0, 0, 0}, 0);
    TopBar bar;
    bar.backTooltip = QStringLiteral("Back to Aggregator Queue");
    bar.icon = QStringLiteral("warehouse");
    bar.title = ReviewRules::textOr(row, QStringLiteral("business_name"), QStringLiteral("Aggregator Facility"));
    bar.status = ReviewRules::textOr(row, QStringLiteral("verification_status"), QStringLiteral("submitted"));
    bar.subtitle = QStringLiteral("Operator: ") + ReviewRules::textOr(row, QStringLiteral("owner_name"), QStringLiteral("N/A"))
        + QStringLiteral(" · ") + phone();
    page->addWidget(buildTopBar(bar));

    QVBoxLayout *body = buildBody(page, 1000);
    auto *profile = new QWidget;
    auto *rows = Kit::column(profile, {0, 0, 0, 0}, 2);
    rows->addWidget(buildReviewInfoItem(QStringLiteral("Business Legal Name"), row.value(QStringLiteral("business_name")), profile));
    rows->addWidget(buildReviewInfoItem(QStringLiteral("Facility Operator"), row.value(QStringLiteral("owner_name")), profile));
    rows->addWidget(buildReviewInfoItem(QStringLiteral("Operator Mobile"), phone(), profile, true));
    rows->addWidget(buildReviewInfoItem(QStringLiteral("Facility ID"), row.value(QStringLiteral("facility_id")), profile, true));
    rows->addWidget(buildReviewInfoItem(QStringLiteral("County / Jurisdiction"), row.value(QStringLiteral("county")), profile));
    rows->addWidget(buildReviewInfoItem(QStringLiteral("Permit / Reg Number"), row.value(QStringLiteral("permit_number")),
                                        profile, true));
    rows->addWidget(buildReviewInfoItem(QStringLiteral("Warehouse Storage Capacity"),
                                        ReviewRules::textOr(row, QStringLiteral("storage_capacity_mt"), QStringLiteral("N/A"))
                                            + QStringLiteral(" MT"),
                                        profile));
    // Both coordinates are required. Latitude "-0.3" with longitude "36.1" shows "-0.3, 36.1"; if
    // either is missing, the item reads "Not Mapped" and not half a position.
    const bool mapped = ReviewRules::present(row, QStringLiteral("latitude")) && ReviewRules::present(row, QStringLiteral("longitude"));
    rows->addWidget(buildReviewInfoItem(QStringLiteral("GPS Geolocation"),
                                        mapped ? ReviewRules::textOr(row, QStringLiteral("latitude"), QString()) + QStringLiteral(", ")
                                                     + ReviewRules::textOr(row, QStringLiteral("longitude"), QString())
                                               : QStringLiteral("Not Mapped"),
                                        profile, true));
    body->addWidget(buildReviewSectionCard(profile, QStringLiteral("store"),
                                           QStringLiteral("Facility Business & Registration Profile"), this));

    auto *scope = new QWidget;
    auto *scopeColumn = Kit::column(scope, {0, 0, 0, 0}, 10);
    scopeColumn->addWidget(ReviewUi::label(QStringLiteral("Select the operational tier to assign upon successful compliance "
                                                          "verification:"),
                                           13, 500, AppTheme::Palette::slate600, scope));
    // The tiles take a plain callback, not a Qt connection with a context object, so the callback
    // itself checks that the page still exists.
    QPointer<AggregatorReviewScreen> self(this);
    for (const ReviewRules::FacilityTypeOption &option : ReviewRules::facilityTypeOptions()) {
        // Copied for the callback, which runs after the loop's reference has gone.
        const QString value = option.value;
        auto *tile = new ReviewPressableFrame([self, value] {
            if (self)
                self->selectType(value);
        }, scope);
        tile->setObjectName(QStringLiteral("facilityTypeTile"));
        // Links the tile to its facility type: `refreshTiles` compares this property with
        // `m_selectedType`. Unlike the label, the value is what is sent to the service.
        tile->setProperty("value", value);
        auto *tileRow = Kit::row(tile, {14, 10, 14, 10}, 12);
        // Each tile starts with the unselected mark; the refresh at the end of the constructor
        // puts the right one in place.
        QLabel *mark = AppIcon::label(QStringLiteral("radio_unchecked"), 18, QColor(AppTheme::Palette::slate400), tile);
        // `refreshTiles` finds the mark and the label by their object names within the tile, so a
        // renamed one would no longer change with the selection.
        mark->setObjectName(QStringLiteral("facilityTypeMark"));
        tileRow->addWidget(mark, 0, Qt::AlignVCenter);
        auto *texts = Kit::column(nullptr, 2);
        texts->addWidget(ReviewUi::label(option.label, 14, 600, AppTheme::Palette::slate900, tile, QStringLiteral("facilityTypeLabel")));
        texts->addWidget(ReviewUi::label(option.description, 12, 400, AppTheme::Palette::slate500, tile));
        tileRow->addLayout(texts, 1);
        scopeColumn->addWidget(tile);
        m_tiles.append(tile);
    }
    body->addWidget(buildReviewSectionCard(scope, QStringLiteral("route"),
                                           QStringLiteral("Designate Primary Facility Operating Scope"), this));
    body->addStretch(1);

    // The approve text is left empty because it depends on the selected type; `refreshTiles` fills
    // it in. Cancel needs no connection here, as the base page already makes it leave the review.
    const DecisionButtons buttons = buildDecisionButtons(QStringLiteral("aggregator"), QStringLiteral("Reject Application"),
                                                         QString(), QStringLiteral("aggregatorVerify"), ReviewUi::kRejectRed);
    m_verify = buttons.approve;
    // The returned task is dropped on purpose of being a slot: a QCoro task starts at once and
    // runs to its end without anyone awaiting it.
    connect(buttons.reject, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("rejected")); });
    connect(m_verify, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("verified")); });
    DecisionBar decision;
    // Quick remarks suited to both outcomes: the first two support a verification, the last a
    // rejection.
    decision.remarks = {QStringLiteral("Permit verified with county council"), QStringLiteral("Storage capacity confirmed on-site"),
                        QStringLiteral("Missing operating trade license")};
    decision.noteLabel = QStringLiteral("Audit Note / Rejection Reason");
    decision.noteHint = QStringLiteral("Enter compliance remarks or required changes (mandatory for rejection)...");
    decision.noteLines = 1;
    decision.noteBesideButtons = true;
    buildDecisionBar(page, decision, {buttons.cancel, buttons.reject, m_verify});
    // Has to come last, since it needs the tiles in `m_tiles` and a valid `m_verify`, whose text
    // it sets without a null check.
    refreshTiles();
}

// Read from the application on each call. An empty result means there is no one to address the
// decision to, which `submitDecision` tests for.
QString AggregatorReviewScreen::phone() const
{
    return ReviewRules::text(m_application, QStringLiteral("operator_phone"));
}

// Changes the choice on the page only; nothing is sent until a decision button is pressed.
void AggregatorReviewScreen::selectType(const QString &type)
{
    m_selectedType = type;
    refreshTiles();
}

// Redraws all tiles from `m_selectedType`, so the previously selected tile is reset in the same
// pass and needs no separate tracking. A type that matches no tile leaves them all unselected,
// while the verify button is still labelled from it.
void AggregatorReviewScreen::refreshTiles()
{
    for (QFrame *tile : std::as_const(m_tiles)) {
        const bool selected = tile->property("value").toString() == m_selectedType;
        tile->setProperty("selected", selected);
        // The whole sheet is replaced on each refresh. No rule selects on the "selected" property,
        // so the new look does not depend on Qt re-evaluating property selectors.
        tile->setStyleSheet(selected ? AppTheme::sheet(QStringLiteral("#facilityTypeTile { background: %green50; border: 1.5px solid %green700;"
                                                      " border-radius: 10px; }"))
                                     : AppTheme::sheet(QStringLiteral("#facilityTypeTile { background: %white; border: 1px solid %slate200;"
                                                      " border-radius: 10px; }")));
        if (auto *mark = tile->findChild<QLabel *>(QStringLiteral("facilityTypeMark")))
            mark->setPixmap(AppIcon::pixmap(selected ? QStringLiteral("check_circle") : QStringLiteral("radio_unchecked"), 18,
                                            selected ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::slate400)));
        if (auto *label = tile->findChild<QLabel *>(QStringLiteral("facilityTypeLabel")))
            label->setStyleSheet(selected ? AppTheme::sheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 700; color: %green900; background: transparent; }"))
                                          : AppTheme::sheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: %slate900; background: transparent; }")));
    }
    // The button names the type that would be assigned, so the reviewer sees the effect of the
    // current tile before pressing it.
    m_verify->setText(QStringLiteral("Verify as ") + ReviewRules::facilityTypeLabel(m_selectedType));
}

// Handles both decisions. The checks run before the busy state begins, so a refused press leaves
// the page open and editable with its note intact.
QCoro::Task<> AggregatorReviewScreen::submitDecision(QString decision)
{
    // The default verifying decision is "verified", so that one passes without a note, while
    // "rejected" needs at least three characters. The check shows its own message, so nothing more
    // is said here.
    if (!hasExplanatoryNote(decision))
        co_return;
    const QString applicant = phone();
    if (applicant.isEmpty()) {
        ReviewUi::showSnack(this, QStringLiteral("Operator phone is missing."), ReviewUi::kRed);
        co_return;
    }
    // Copied at the press: choosing another tile while the decision is on its way changes neither
    // what was sent nor the success text.
    const QString type = m_selectedType;
    const bool verified = decision == QLatin1String("verified");
    // The call is only prepared here and starts when `sendDecision` invokes it. The note is read
    // now, as the lambda is created, and a blank one is passed on as no value.
    std::function<QCoro::Task<QVariantMap>()> send = [this, applicant, decision, type, reason = sentNote()] {
        return m_state.reviewAggregatorFacilityApplication(applicant, decision, type, reason);
    };
    const QString failurePrefix = QStringLiteral("Action failed: ");
    // The two outcomes are worded differently: verifying names the facility type by its label,
    // while a rejection shows the raw decision, as in "Application updated to rejected."
    const QString successText =
        verified ? QStringLiteral("Aggregator verified as ") + ReviewRules::facilityTypeLabel(type) + QLatin1Char('.')
                 : QStringLiteral("Application updated to ") + decision + QLatin1Char('.');
    // Green is kept for a verification; a recorded rejection is also a success, but is shown in a
    // neutral slate.
    const QRgb successColor = verified ? ReviewUi::kGreen : ReviewUi::kSlate;
    co_await sendDecision(std::move(send), failurePrefix, successText, successColor);
}
