/*
 * Builds the review page for one farmer's KYC application and sends the decision on it. The
 * constructor reads the application map once into a top bar, three scrolling tabs (personal
 * details, identity evidence, farm plots) and a decision bar that stays below the tabs. Evidence
 * cards call inspectDocument, which asks AppState for a link and falls back to a viewer dialog
 * when the link cannot be obtained or launched. The decision buttons call submitDecision, which
 * needs an explanatory note where the decision calls for one and the farmer's phone, then hands
 * the request to sendDecision. KycEvidenceGrid lays the evidence cards out in one to three
 * columns, depending on its width.
 */
#include "screens/admin/farmer_kyc_review_screen.h"

#include "screens/admin/admin_review_components.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

namespace {

// Shortens the many lookups below; a field without text comes back as an empty string, so the
// result can be joined into longer text directly.
QString kycText(const QVariantMap &row, const char *key)
{
    return ReviewRules::textOr(row, QString::fromLatin1(key), QString());
}

// Both key and fallback are read as Latin-1, so keep them to plain ASCII: a UTF-8 em dash is three
// bytes and would come out as three wrong characters.
QString kycTextOr(const QVariantMap &row, const char *key, const char *fallback)
{
    return ReviewRules::textOr(row, QString::fromLatin1(key), QString::fromLatin1(fallback));
}

} // namespace

// The map is moved into the base class and read back through m_application. The tabs are built a
// single time from it, so a later change to the map would not show on the page.
FarmerKycReviewScreen::FarmerKycReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose,
                                             QWidget *parent)
    : AdminReviewPage(state, std::move(application), std::move(onClose), parent)
{
    setObjectName(QStringLiteral("farmerKycReviewScreen"));
    setStyleSheet(AppTheme::sheet(QStringLiteral("#farmerKycReviewScreen { background: %slate100; }")));
    const QVariantMap &row = m_application;
    auto *page = Kit::column(this, {0, 0, 0, 0}, 0);

    // A row with ID 12345 and no id_type gives "ID: 12345 (National)" after the phone; the
    // cooperative is joined on only when the row has one, so no empty "Coop:" label appears.
    QString subtitle = QStringLiteral("Phone: ") + phone() + QStringLiteral(" · ID: ") + kycText(row, "national_id")
        + QStringLiteral(" (") + kycTextOr(row, "id_type", "National") + QLatin1Char(')');
    if (ReviewRules::present(row, QStringLiteral("coop_name")))
        subtitle += QStringLiteral(" · Coop: ") + kycText(row, "coop_name");
    TopBar bar;
    bar.backTooltip = QStringLiteral("Back to KYC Queue");
    bar.icon = QStringLiteral("agriculture");
    bar.tileTint = AppTheme::Palette::green700;
    bar.iconColor = AppTheme::Palette::white;
    bar.title = kycTextOr(row, "farmer_name", "Farmer Profile");
    bar.status = kycTextOr(row, "kyc_status", "Pending Audit");
    bar.subtitle = subtitle;
    page->addWidget(buildTopBar(bar));

    // The tabs must exist before the page layout takes them, and each build method hands back a
    // widget without a parent that addTab then takes over.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("kycReviewTabs"));
    m_tabs->setDocumentMode(true);
    const int plots = ReviewRules::kycPlots(row).size();
    // A single ampersand in tab text marks a keyboard shortcut, so it is doubled here to show as
    // one "&".
    m_tabs->addTab(buildDemographicsTab(), QStringLiteral("1. Demographics && KYC Details"));
    m_tabs->addTab(buildEvidenceDocumentsTab(),
                   QStringLiteral("2. Identity Evidence (") + QString::number(ReviewRules::kycEvidenceCount(row))
                       + QStringLiteral("/3 Docs)"));
    // Only a count of exactly one takes the singular: 0 reads "(0 Plots)", 1 reads "(1 Plot)" and
    // 2 reads "(2 Plots)".
    m_tabs->addTab(buildPlotsTab(),
                   QStringLiteral("3. Farm Plots && EUDR (") + QString::number(plots)
                       + (plots == 1 ? QStringLiteral(" Plot)") : QStringLiteral(" Plots)")));
    // The stretch gives the tabs the spare height. The decision bar is added after them and
    // outside their scroll areas, so it stays in view on whichever tab is open.
    page->addWidget(m_tabs, 1);
    buildBottomDecisionBar(page);
}

// One source for the number shown in the top bar and the details tab and for the one
// submitDecision uses to address the farmer, so what the reviewer sees is what gets sent.
QString FarmerKycReviewScreen::phone() const
{
    return ReviewRules::text(m_application, QStringLiteral("user_phone"));
}

// Each tab scrolls by itself, its column centred and at most 1100 px wide.
static QVBoxLayout *kycTabColumn(QWidget *tab)
{
    // The tab itself holds just the scroll area. Callers must add their cards to the returned
    // column, which lies on the inner host widget.
    auto *outer = Kit::column(tab, {0, 0, 0, 0});
    auto *scroll = Kit::scrollArea(tab, {}, Kit::Scrolling::vertical);
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("kycTabHost"));
    host->setStyleSheet(AppTheme::sheet(QStringLiteral("#kycTabHost { background: %slate100; }")));
    QVBoxLayout *column = Kit::centredColumn(host, 1100, QMargins(16, 16, 16, 16));
    // The scroll area becomes the owner of host here. Qt needs the host's layout in place before
    // this call, or the content stays invisible, which is why the column is made first.
    scroll->setWidget(host);
    outer->addWidget(scroll);
    return column;
}

// Builds the tab from the row alone, one card per topic. Values handed over raw leave the missing
// case to buildReviewInfoItem; values joined from several fields need their own fallbacks here.
QWidget *FarmerKycReviewScreen::buildDemographicsTab()
{
    const QVariantMap &row = m_application;
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("kycDemographicsTab"));
    QVBoxLayout *column = kycTabColumn(tab);

    auto rows = [](QWidget *box) {
        auto *l = Kit::column(box, {0, 0, 0, 0}, 2);
        return l;
    };
    auto *personal = new QWidget;
    QVBoxLayout *p = rows(personal);
    p->addWidget(buildReviewInfoItem(QStringLiteral("Full Registered Name"), row.value(QStringLiteral("farmer_name")), personal));
    p->addWidget(buildReviewInfoItem(QStringLiteral("Mobile Number"), phone(), personal, true));
    const QString idValue = kycText(row, "national_id") + QStringLiteral(" (") + kycTextOr(row, "id_type", "National ID")
        + QLatin1Char(')');
    p->addWidget(buildReviewInfoItem(QStringLiteral("Identity Card Number"), idValue, personal, true));
    // The two halves fall back separately, so one missing field does not hide the other: a row
    // with only a gender reads like "Female · Not specified".
    p->addWidget(buildReviewInfoItem(QStringLiteral("Gender / DOB"),
                                     kycTextOr(row, "gender", "Not specified") + QStringLiteral(" · ")
                                         + kycTextOr(row, "dob", "Not specified"),
                                     personal));
    p->addWidget(buildReviewInfoItem(QStringLiteral("County / Region"), row.value(QStringLiteral("county")), personal));
    column->addWidget(buildReviewSectionCard(personal, QStringLiteral("person"),
                                             QStringLiteral("Personal & Legal Identification"), tab));

    auto *affiliation = new QWidget;
    QVBoxLayout *a = rows(affiliation);
    a->addWidget(buildReviewInfoItem(QStringLiteral("Affiliated Cooperative"), row.value(QStringLiteral("coop_name")), affiliation));
    a->addWidget(buildReviewInfoItem(QStringLiteral("Member Number"), row.value(QStringLiteral("coop_member_no")), affiliation));
    a->addWidget(buildReviewInfoItem(QStringLiteral("Primary Facility ID"), row.value(QStringLiteral("primary_facility_id")),
                                     affiliation, true));
    // A row without a facility name shows its cooperative's name instead; if that is missing too,
    // an invalid QVariant is passed on.
    const QVariant facility = ReviewRules::present(row, QStringLiteral("facility_name")) ? row.value(QStringLiteral("facility_name"))
                                                                                        : row.value(QStringLiteral("coop_name"));
    a->addWidget(buildReviewInfoItem(QStringLiteral("Facility Name"), facility, affiliation));
    column->addWidget(buildReviewSectionCard(affiliation, QStringLiteral("hub"),
                                             QStringLiteral("Facility & Cooperative Affiliation"), tab));

    auto *farm = new QWidget;
    QVBoxLayout *f = rows(farm);
    f->addWidget(buildReviewInfoItem(QStringLiteral("Primary Commodity"), row.value(QStringLiteral("primary_commodity")), farm));
    f->addWidget(buildReviewInfoItem(QStringLiteral("Soil Type"), row.value(QStringLiteral("soil_type")), farm));
    f->addWidget(buildReviewInfoItem(QStringLiteral("Water Source"), row.value(QStringLiteral("water_source")), farm));
    f->addWidget(buildReviewInfoItem(QStringLiteral("Water Quality Assessment"), row.value(QStringLiteral("water_quality")), farm));
    // Always in KES, the amount as the row carries it; a row without one owes nothing.
    f->addWidget(buildReviewInfoItem(QStringLiteral("Outstanding Input Credit"),
                                     QStringLiteral("KES ") + kycTextOr(row, "outstanding_credit", "0"), farm));
    f->addWidget(buildReviewInfoItem(QStringLiteral("Submission Date"), row.value(QStringLiteral("submitted_at")), farm));
    f->addWidget(buildReviewInfoItem(QStringLiteral("Last Record Update"), row.value(QStringLiteral("updated_at")), farm));
    column->addWidget(buildReviewSectionCard(farm, QStringLiteral("eco"),
                                             QStringLiteral("Agricultural Parameters & Soil Integrity"), tab));

    auto *declaration = new QWidget;
    auto *chips = new FlowLayout(declaration, 10, 10);
    chips->setContentsMargins(0, 0, 0, 0);
    // Counts a declaration only when the row holds a real boolean true. QVariant would also turn
    // the text "true" or the number 1 into true, so the type is checked first; those values, like
    // a missing key, show as not declared.
    const auto fact = [&row](const char *key) {
        const QVariant v = row.value(QString::fromLatin1(key));
        return v.typeId() == QMetaType::Bool && v.toBool();
    };
    chips->addWidget(buildReviewComplianceChip(QStringLiteral("EUDR Deforestation-Free Self-Declaration"),
                                               fact("is_deforestation_free"), declaration));
    chips->addWidget(buildReviewComplianceChip(QStringLiteral("Land Legality & Environmental Compliance"),
                                               fact("is_legality_compliant"), declaration));
    column->addWidget(buildReviewSectionCard(declaration, QStringLiteral("verified_user"),
                                             QStringLiteral("Regulatory Self-Declaration"), tab));
    // Takes up the leftover height so that the cards keep their natural size at the top of a tall
    // window.
    column->addStretch(1);
    return tab;
}

// Builds one card for each document the reviewer has to check, including those the farmer has not
// supplied, so that a gap is visible.
QWidget *FarmerKycReviewScreen::buildEvidenceDocumentsTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("kycEvidenceTab"));
    QVBoxLayout *column = kycTabColumn(tab);
    auto *notice = Kit::styledFrame(tab, QStringLiteral("kycEvidenceNotice"), AppTheme::sheet(QStringLiteral("#kycEvidenceNotice { background: %blue50; border: 1px solid %blue200;"
                                         " border-radius: 12px; }")));
    auto *noticeRow = Kit::row(notice, {14, 12, 14, 12}, 10);
    noticeRow->addWidget(AppIcon::label(QStringLiteral("shield"), 18, QColor(AppTheme::Palette::blue700), notice), 0, Qt::AlignTop);
    noticeRow->addWidget(ReviewUi::label(QStringLiteral("Regulatory Compliance Requirement: Cross-examine official identity "
                                                        "photographs and title documents with registered national ID "
                                                        "numbers before granting verified status."),
                                         13, 500, AppTheme::Palette::blue900, notice),
                         1);
    column->addWidget(notice);

    auto *grid = new KycEvidenceGrid(tab);
    grid->setObjectName(QStringLiteral("kycEvidenceGrid"));
    // One entry per evidence card: its title, icon name and the row key holding the reference. The
    // tab title in the constructor has "/3 Docs" written out, so adding or removing an entry here
    // means changing that text too.
    const struct {
        const char *title;
        const char *icon;
        const char *key;
    } documents[] = {{"National ID (Front Side)", "badge", "id_front_url"},
                     {"National ID (Back Side)", "badge", "id_back_url"},
                     {"Land Ownership Title / Allotment Deed", "description", "deed_document_url"}};
    // The cards keep their callbacks, so these go through a guarded pointer that turns null when
    // the screen is destroyed.
    QPointer<FarmerKycReviewScreen> self(this);
    for (const auto &d : documents) {
        const QString title = QString::fromLatin1(d.title);
        // May be empty; the card is still added, and inspectDocument answers a click on it with a
        // message.
        const QString reference = ReviewRules::textOr(m_application, QString::fromLatin1(d.key), QString());
        // Title and reference are captured by value because both are locals of this loop pass and
        // the click comes much later.
        grid->addCard(buildDocumentEvidenceCard(QString::fromLatin1(d.icon),
                                                [self, title, reference] {
                                                    if (self)
                                                        self->inspectDocument(title, reference);
                                                },
                                                title, reference, grid));
    }
    column->addWidget(grid);
    column->addStretch(1);
    return tab;
}

// Shows a summary line first, then either one card per plot or a single notice when there are
// none. Count, area and chip are worked out from the same list as the cards, so they agree with
// what is shown below.
QWidget *FarmerKycReviewScreen::buildPlotsTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("kycPlotsTab"));
    QVBoxLayout *column = kycTabColumn(tab);
    const QVariantList plots = ReviewRules::kycPlots(m_application);

    auto *summary = Kit::styledFrame(tab, QStringLiteral("kycPlotSummary"), AppTheme::sheet(QStringLiteral("#kycPlotSummary { background: %white; border: 1px solid %slate200;"
                                          " border-radius: 12px; }")));
    auto *row = Kit::row(summary, {16, 14, 16, 14}, 12);
    row->addWidget(AppIcon::label(QStringLiteral("satellite"), 24, QColor::fromRgba(ReviewUi::kBrandGreen), summary));
    // Made without a parent because it sits inside the summary's row; addLayout below adopts it.
    auto *texts = Kit::column(nullptr, 2);
    // One plot reads "1 Registered Land Plot on Record", three read "3 Registered Land Plots on
    // Record", and none takes the plural as well.
    const QString count = QString::number(plots.size()) + QStringLiteral(" Registered Land Plot")
        + (plots.size() == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" on Record");
    texts->addWidget(ReviewUi::label(count, 15, 700, ReviewUi::kValue, summary, QStringLiteral("kycPlotCount")));
    // No plot giving an area is no total at all: the cards below read "Not Provided" for
    // each, so the summary says the same instead of a made-up 0.00 Ha.
    const QString second = plots.isEmpty() ? QStringLiteral("No geolocation boundary plots submitted for this farmer yet.")
                         : !ReviewRules::anyPlotAreaGiven(plots)
                             ? QStringLiteral("Total Land Area: Not Provided")
                             : QStringLiteral("Total Land Area: ") + QString::number(ReviewRules::plotAreaSum(plots), 'f', 2)
                                   + QStringLiteral(" Ha");
    // The total is printed with two decimals, so a sum of 2.5 reads "2.50 Ha".
    texts->addWidget(ReviewUi::label(second, 13, 500, AppTheme::Palette::slate500, summary, QStringLiteral("kycPlotArea")));
    row->addLayout(texts, 1);
    // One verified plot is enough for the chip's positive state; the wording beside it comes from
    // a separate rule over the same list.
    const bool verified = ReviewRules::kycAnyPlotVerified(plots);
    row->addWidget(buildReviewComplianceChip(ReviewRules::kycPlotsChipText(plots), verified, summary), 0, Qt::AlignVCenter);
    column->addWidget(summary);

    if (plots.isEmpty()) {
        auto *none = Kit::styledFrame(tab, QStringLiteral("kycNoPlots"), AppTheme::sheet(QStringLiteral("#kycNoPlots { background: %white; border: 1px dashed %slate300; border-radius: 12px; }")));
        auto *c = Kit::column(none, {20, 24, 20, 24}, 8);
        c->addWidget(AppIcon::label(QStringLiteral("location_off"), 36, QColor(AppTheme::Palette::slate400), none), 0, Qt::AlignHCenter);
        QLabel *h = ReviewUi::label(QStringLiteral("No Plot Boundaries Attached"), 15, 700, ReviewUi::kValue, none);
        h->setAlignment(Qt::AlignHCenter);
        c->addWidget(h);
        QLabel *l = ReviewUi::label(QStringLiteral("The farmer has not completed GIS polygon mapping for EUDR traceability. "
                                                   "You can request changes to urge boundary surveying."),
                                    13, 500, AppTheme::Palette::slate500, none);
        l->setAlignment(Qt::AlignHCenter);
        c->addWidget(l);
        column->addWidget(none);
    } else {
        // An entry that is not a map turns into an empty one, so it still gets a card, filled with
        // fallbacks, and the number of cards matches the count above.
        for (const QVariant &plot : plots)
            column->addWidget(buildPlotCard(plot.toMap(), tab));
    }
    column->addStretch(1);
    return tab;
}

// Builds the card for one plot. The texts and the risk tone come from ReviewRules::kycPlotFacts;
// this method picks colours for them and adds the folding list of boundary points.
QWidget *FarmerKycReviewScreen::buildPlotCard(const QVariantMap &plot, QWidget *parent)
{
    // Put into upper case before the comparison, so "low_risk" and "LOW_RISK" count alike. The
    // result only feeds the pill's lowRisk property; its colours follow facts.tone.
    const QString risk = ReviewRules::textOr(plot, QStringLiteral("eudr_risk_score"), QString()).toUpper();
    const bool lowRisk = risk == QLatin1String("LOW_RISK");
    const ReviewRules::KycPlotFacts facts = ReviewRules::kycPlotFacts(plot);
    auto *card = Kit::styledFrame(parent, QStringLiteral("kycPlotCard"), AppTheme::sheet(QStringLiteral("#kycPlotCard { background: %white; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *column = Kit::column(card, {16, 14, 16, 14}, 8);
    auto *header = Kit::row(nullptr, 10);
    header->addWidget(AppIcon::label(QStringLiteral("landscape"), 20, QColor::fromRgba(ReviewUi::kBrandGreen), card));
    auto *names = Kit::column(nullptr, 2);
    names->addWidget(ReviewUi::label(ReviewRules::textOr(plot, QStringLiteral("name"), QStringLiteral("Farm Plot")), 14, 700,
                                     ReviewUi::kValue, card, QStringLiteral("kycPlotName")));
    QLabel *id = ReviewUi::monoLabel(QStringLiteral("Plot ID: ") + ReviewRules::textOr(plot, QStringLiteral("plot_id"), QStringLiteral("\u2014")),
                                     12, 500, AppTheme::Palette::slate500, card, QStringLiteral("kycPlotId"));
    names->addWidget(id);
    header->addLayout(names, 1);
    using Tone = ReviewRules::KycPlotFacts::Tone;
    // A tone that is neither low nor high falls through to amber. The fill below repeats the same
    // choice, so a new tone has to be added to both to keep text and background matched.
    const QColor pillText = facts.tone == Tone::low  ? QColor(AppTheme::Palette::green800)
                          : facts.tone == Tone::high ? QColor(AppTheme::Palette::crimson800)
                                                     : QColor(AppTheme::Palette::amber800);
    const QColor pillFill = facts.tone == Tone::low  ? QColor(AppTheme::Palette::green100)
                          : facts.tone == Tone::high ? QColor(AppTheme::Palette::crimson100)
                                                     : QColor(AppTheme::Palette::amber100);
    auto *pill = new PillLabel(facts.pill, pillText, pillFill, 11, card, PillLabel::Colours::asNamed);
    pill->setObjectName(QStringLiteral("kycPlotRisk"));
    pill->setProperty("lowRisk", lowRisk);
    header->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(header);

    // Stays empty unless the row holds a genuine list. Boundary points stored as text, for
    // example, give no toggle, while the "Boundary Vertices" line still appears since it comes
    // from facts.
    QVariantList points;
    const QVariant rawPoints = plot.value(QStringLiteral("boundary_points"));
    if (rawPoints.typeId() == QMetaType::QVariantList)
        points = rawPoints.toList();
    column->addWidget(buildReviewInfoItem(QStringLiteral("Land Area"), facts.area, card));
    column->addWidget(buildReviewInfoItem(QStringLiteral("Tenure Type"), facts.tenure, card));
    column->addWidget(buildReviewInfoItem(QStringLiteral("2020 Baseline Canopy Coverage"), facts.canopy, card));
    column->addWidget(buildReviewInfoItem(QStringLiteral("Audit Status"), ReviewRules::kycPlotStatusLabel(plot), card));
    column->addWidget(buildReviewInfoItem(QStringLiteral("Boundary Vertices"), facts.vertices, card));
    // Without points there would be nothing to unfold, so neither the button nor the box is
    // created.
    if (!points.isEmpty()) {
        auto *toggle = new QPushButton(QStringLiteral("View Polygon GPS Vertices"), card);
        toggle->setObjectName(QStringLiteral("kycPlotVerticesToggle"));
        toggle->setCheckable(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setIcon(AppIcon::icon(QStringLiteral("chevron_down"), 16, QColor::fromRgba(ReviewUi::kBrandGreen)));
        toggle->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; color: %green700; border: none;"
                                             " font-size: 13px; font-weight: 600; text-align: left; padding: 4px 0;"
                                             " min-height: 0; }")));
        column->addWidget(toggle, 0, Qt::AlignLeft);
        auto *box = Kit::styledFrame(card, QStringLiteral("kycPlotVertices"), AppTheme::sheet(QStringLiteral("#kycPlotVertices { background: %slate50; border: 1px solid %slate200; border-radius: 8px; }")));
        auto *lines = Kit::column(box, {10, 8, 10, 8}, 2);
        // Points are numbered from 1 for the reader, so index 0 is shown as "Point 1".
        for (int i = 0; i < points.size(); ++i) {
            const QVariantMap point = points.at(i).toMap();
            // Two spellings of the key are accepted, the long one first: a point holding only
            // "lat" shows that value, one holding both shows "latitude", and one with neither
            // leaves the place blank.
            const QString lat = ReviewRules::textOr(point, QStringLiteral("latitude"),
                                                    ReviewRules::textOr(point, QStringLiteral("lat"), QString()));
            const QString lng = ReviewRules::textOr(point, QStringLiteral("longitude"),
                                                    ReviewRules::textOr(point, QStringLiteral("lng"), QString()));
            QLabel *line = ReviewUi::monoLabel(QStringLiteral("Point ") + QString::number(i + 1) + QStringLiteral(":  Lat ") + lat
                                                   + QStringLiteral(",  Lng ") + lng,
                                               12, 400, AppTheme::Palette::slate700, box, QStringLiteral("kycPlotVertex"));
            lines->addWidget(line);
        }
        // Hidden explicitly so that it matches the unchecked button at the start; otherwise it
        // would appear along with the card.
        box->hide();
        column->addWidget(box);
        // The checked state drives both the box and the arrow, so they cannot drift apart. With
        // card as the context object, the connection ends when the card is destroyed.
        QObject::connect(toggle, &QPushButton::toggled, card, [toggle, box](bool open) {
            box->setVisible(open);
            toggle->setIcon(AppIcon::icon(open ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 16,
                                          QColor::fromRgba(ReviewUi::kBrandGreen)));
        });
    }
    return card;
}

// Creates the four buttons, wires them and hands them to the shared bar. Cancel closes the page
// without sending; the others differ only in the decision word they pass to submitDecision.
void FarmerKycReviewScreen::buildBottomDecisionBar(QVBoxLayout *page)
{
    QPushButton *cancel = ReviewUi::button(QStringLiteral("Cancel"), ReviewUi::ButtonLook::outlined, QString(), this,
                                           QStringLiteral("kycCancel"));
    QPushButton *changes = ReviewUi::button(QStringLiteral("Request Changes"), ReviewUi::ButtonLook::outlinedOrange,
                                            QStringLiteral("edit"), this, QStringLiteral("kycRequestChanges"));
    QPushButton *reject = ReviewUi::button(QStringLiteral("Reject"), ReviewUi::ButtonLook::filledRed,
                                           QStringLiteral("cancel"), this, QStringLiteral("kycReject"), AppTheme::Color::dangerButton);
    QPushButton *verify = ReviewUi::button(QStringLiteral("Verify Farmer KYC"), ReviewUi::ButtonLook::filledGreen,
                                           QStringLiteral("check"), this, QStringLiteral("kycVerify"), AppTheme::Palette::green700);
    connect(cancel, &QPushButton::clicked, this, [this] { closeReview(false); });
    // These words go to the service as they are, and submitDecision compares them for its
    // messages. A misspelt one would still be sent, but announced as a rejection.
    connect(changes, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("changes_requested")); });
    connect(reject, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("rejected")); });
    connect(verify, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("verified")); });
    DecisionBar bar;
    bar.remarks = {QStringLiteral("ID document blurry / unreadable"), QStringLiteral("Missing National ID Back"),
                   QStringLiteral("Land deed title illegible"), QStringLiteral("GIS boundary points verified"),
                   QStringLiteral("All regulatory requirements satisfied")};
    bar.noteLabel = QStringLiteral("Audit Decision Note / Explanation");
    bar.noteHint = QStringLiteral("Mandatory explanation note when requesting changes or rejecting...");
    bar.noteLines = 2;
    bar.wrapRemarksWhenWide = true;
    // The same limit as the tab columns, so the bar lines up with the cards above it on a wide
    // window.
    bar.maxWidth = 1100;
    buildDecisionBar(page, bar, {cancel, changes, reject, verify});
}

// Runs its checks before anything is sent: first the note, then the phone. The decision is held by
// value, so it outlives the click handler that started the coroutine.
QCoro::Task<> FarmerKycReviewScreen::submitDecision(QString decision)
{
    // The decision is passed along because the need for a note depends on it; a false result ends
    // the attempt here with no request made.
    if (!hasExplanatoryNote(decision))
        co_return;
    // The application is addressed by the farmer's phone and not by an application id, so an empty
    // one stops the decision with a message.
    const QString target = phone();
    if (target.isEmpty()) {
        ReviewUi::showSnack(this, QStringLiteral("Farmer user phone is missing."), ReviewUi::kRed);
        co_return;
    }
    // Starts out as the rejection result. "verified" replaces text and colour, while
    // "changes_requested" replaces the text and keeps the slate colour.
    QString done = QStringLiteral("Farmer KYC application rejected.");
    QRgb colour = ReviewUi::kSlate;
    if (decision == QLatin1String("verified")) {
        done = QStringLiteral("Farmer KYC verified successfully.");
        colour = ReviewUi::kGreen;
    } else if (decision == QLatin1String("changes_requested")) {
        done = QStringLiteral("Changes requested from farmer.");
    }
    // The note is captured now, so later edits do not alter the request. The order is decision,
    // then phone, then note; all are strings, so a swap might well compile unnoticed, and the
    // exporter call takes its identifier first.
    std::function<QCoro::Task<QVariantMap>()> send = [this, decision, target, reason = sentNote()] {
        return m_state.reviewFarmerKycApplication(decision, target, reason);
    };
    const QString failurePrefix = QStringLiteral("Failed to submit decision: ");
    const QString successText = done;
    const QRgb successColor = colour;
    co_await sendDecision(std::move(send), failurePrefix, successText, successColor);
}

// Opens one evidence document, trying the gentlest failure first: no reference, a file still on
// the phone, then a link from the service. When the link is launched nothing else happens;
// otherwise a viewer dialog takes over.
QCoro::Task<> FarmerKycReviewScreen::inspectDocument(QString title, QString reference)
{
    // Trimmed first so that a reference of nothing but spaces counts as missing; the trimmed form
    // is used from here on.
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty()) {
        AppSnackBar::showMessage(this, QStringLiteral("No document uploaded for this requirement."));
        co_return;
    }
    // Such a path points into the farmer's phone and cannot be reached from here, so asking the
    // service for a link would be pointless.
    if (ReviewRules::isDeviceOnlyPath(trimmed)) {
        ReviewUi::showSnack(this,
                            QStringLiteral("This document file is stored on the farmer\u2019s local phone and has not yet "
                                           "synced to cloud storage."),
                            ReviewUi::kRed);
        co_return;
    }
    // The reviewer can close the page while the link is being fetched; this pointer turns null in
    // that case and is tested after the wait.
    QPointer<FarmerKycReviewScreen> self(this);
    // C++ does not allow co_await inside a catch block, so the handler only sets this flag and the
    // dialog is awaited after it.
    bool fellBack = false;
    QString link;
    bool opened = false;
    try {
        link = co_await m_state.createDocumentInspectionUrl(QStringLiteral("farmer_kyc"), trimmed, std::nullopt, title);
        // Strict parsing refuses a malformed link instead of quietly repairing it, and an empty
        // link is invalid as well. Both are thrown, so they take the same path as a failed
        // request.
        const QUrl url(link, QUrl::StrictMode);
        if (!url.isValid())
            throw std::runtime_error("The inspection link could not be read.");
        opened = launchDocumentUrl(link);
    } catch (...) {
        fellBack = true;
    }
    // Both dialogs below take this as their parent, so the check has to stand before them.
    if (!self)
        co_return;
    // No usable link exists on this path, so the dialog gets the stored reference instead.
    if (fellBack) {
        co_await openDocumentViewerDialog(this, title, trimmed);
        co_return;
    }
    // Here the link was valid but could not be launched, so the dialog receives the link itself.
    if (!opened)
        co_await openDocumentViewerDialog(this, title, link);
}

// Takes the card in as a child and lays the whole grid out again, so cards appear in the order
// they were added.
void KycEvidenceGrid::addCard(QWidget *card)
{
    card->setParent(this);
    m_cards.append(card);
    m_columns = 0;
    arrange();
}

// The limits are inclusive: 960 gives three columns, 959 and 620 give two, and 619 gives one.
int KycEvidenceGrid::cardsPerRow(int width)
{
    if (width >= 960)
        return 3;
    if (width >= 620)
        return 2;
    return 1;
}

// Takes the 16 px gaps off before dividing: at 960 three cards get (960 - 32) / 3 = 309 px, at 620
// two get (620 - 16) / 2 = 302 px. Fractions are dropped, and the gap must match the spacing set
// in arrange.
int KycEvidenceGrid::cardWidth(int width)
{
    switch (cardsPerRow(width)) {
    case 3: return (width - 32) / 3;
    case 2: return (width - 16) / 2;
    default: return width;
    }
}

// The layout is rebuilt only when a limit is crossed. Going from 700 to 800 stays at two columns,
// and the existing grid stretches the cards by itself.
void KycEvidenceGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (cardsPerRow(width()) != m_columns)
        arrange();
}

// Builds a fresh grid for the current width and records its column count, which resizeEvent
// compares against.
void KycEvidenceGrid::arrange()
{
    const int columns = cardsPerRow(width());
    m_columns = columns;
    // A widget can hold one layout, so the old one must go before the new one is made. Deleting it
    // leaves the cards alone, as they belong to this widget, and on the first call there is
    // nothing to delete.
    delete layout();
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Fills row by row: with two columns the third card has index 2 and lands in row 1, column 0.
    // Top alignment keeps a short card from being stretched to its neighbour's height.
    for (int i = 0; i < m_cards.size(); ++i)
        grid->addWidget(m_cards.at(i), i / columns, i % columns, Qt::AlignTop);
    // Equal stretch shares the width evenly, also where a row is not full. Since the grid is new,
    // no stretch remains from a wider arrangement with more columns.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
}
