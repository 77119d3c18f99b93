/*
 * Builds the cards of the credit request detail page from the request map, the loaded policy
 * context and the screen's busy flags. Each builder reads that state when it is called and returns
 * a new widget, so a changed flag or field shows once the card is built again.
 * buildCreditReviewCard picks the credit card that suits the request, and both of its full
 * variants end with the land and harvest block. The pickup and disbursed cards share the
 * milestones in the same way. Amounts, labels and eligibility come from CreditRequestDetailRules,
 * while clicks go back to the screen's own methods. buildNotice and buildDecisionButtons may
 * return nullptr, which the caller has to test before adding the result to a layout.
 */
#include "screens/credit/credit_request_detail_screen.h"

#include "screens/credit/credit_request_detail_blocks.h"
#include "theme/palette.h"

#include "l10n/money_format.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/finance/finance_page_links.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/credit/credit_decision_dialogs.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace CreditDetailBlocks;

// Draws the avatar, name, phone and KYC line from m_request alone, so it needs no policy context
// and can be built while that is still loading.
QWidget *CreditRequestDetailScreen::buildFarmerCard(QWidget *parent)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailFarmer"));
    auto *row = Kit::row(card, {14, 14, 14, 14}, 12);
    const QString name = [this] {
        // A name of blanks counts as missing. The fallback text then feeds the avatar too, which
        // shows "F" from "Farmer details unavailable", so the initial is never empty.
        const QString trimmed = FV::trimmedOrEmpty(m_request.value(QStringLiteral("farmer_name")));
        return trimmed.isEmpty() ? QStringLiteral("Farmer details unavailable") : trimmed;
    }();
    QLabel *avatar = Kit::text(name.left(1).toUpper(), {18, 800, detailTone(Tone::darkGreen)}, card, Kit::TextLook::measured);
    avatar->setObjectName(QStringLiteral("creditDetailAvatar"));
    // The side of 44 and the radius of 22 in the sheet below make a circle; change them together.
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    // setStyleSheet replaces the label's whole own sheet, so the font size and weight given to
    // Kit::text are repeated here rather than lost.
    avatar->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 800; color: %green700; background: %green100;"
                                         " border-radius: 22px; }")));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *nameLabel = Kit::text(name, {15, 800, kDetailInk}, card, Kit::TextLook::measured);
    nameLabel->setObjectName(QStringLiteral("creditDetailFarmerName"));
    texts->addWidget(nameLabel);
    // A missing phone gives an empty label instead of a placeholder; the line is still added to
    // the column.
    texts->addWidget(Kit::text(FV::textOr(m_request.value(QStringLiteral("farmer_phone")), QString()), {13, 500,
                               kDetailMuted}, card, Kit::TextLook::measured));
    const QString kyc = CR::kycStatusOf(m_request);
    // The comparison ignores case, so "Verified" and "VERIFIED" count too. Any other status is
    // amber and printed as kycStatusOf returned it: "pending" with the crop "Maize" reads "KYC:
    // pending • Maize".
    const bool verified = kyc.toLower() == QStringLiteral("verified");
    auto *kycRow = Kit::row(nullptr, 6);
    const QColor kycColour = detailTone(verified ? Tone::green : Tone::amber);
    auto *mark = new QLabel(card);
    mark->setPixmap(ShellIcon::pixmap(verified ? QStringLiteral("verified_user") : QStringLiteral("info"), 14, kycColour));
    kycRow->addWidget(mark, 0, Qt::AlignTop);
    const QString kycText = verified ? QStringLiteral("KYC verified • ") + CR::cropOf(m_request)
                                     : QStringLiteral("KYC: ") + kyc + QStringLiteral(" • ") + CR::cropOf(m_request);
    QLabel *kycLabel = Kit::text(kycText, {12, 700, kycColour}, card, Kit::TextLook::measured);
    kycLabel->setObjectName(QStringLiteral("creditDetailKyc"));
    kycRow->addWidget(kycLabel, 1);
    texts->addLayout(kycRow);
    row->addLayout(texts, 1);
    return card;
}

// Picks one of five cards, and the order of the tests matters: policy context loading, policy
// context unusable, policy review, store review, assessment unavailable. A policy-scoped request
// never falls through to the store review, even when its context failed to load.
QWidget *CreditRequestDetailScreen::buildCreditReviewCard(QWidget *parent)
{
    // Loading is tested before the missing context, because the context may well be empty while it
    // loads and the red error card would show too early.
    if (m_scope.isPolicyScoped && m_loadingPolicyContext) {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailPolicyLoading"));
        QVBoxLayout *column = detailColumn(card);
        column->addWidget(new BusySpinner(28, QColor(AppTheme::Palette::green700), card), 0, Qt::AlignCenter);
        return card;
    }
    // A context that arrived but does not itself say is_policy_scoped is treated like a missing
    // one. The emptiness test must stay first, since the second half dereferences the optional.
    if (m_scope.isPolicyScoped
        && (!m_policyContext || !CR::isTrue(m_policyContext->value(QStringLiteral("is_policy_scoped"))))) {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailPolicyError"), AppTheme::sheet(QStringLiteral("%red50")),
                                  AppTheme::sheet(QStringLiteral("%red200")));
        QVBoxLayout *column = detailColumn(card);
        // The stored error wins. The general sentence covers the case where no error was recorded,
        // such as a context that came back without the policy flag.
        QLabel *text = Kit::text(m_policyContextError.value_or(
                                     QStringLiteral("Cooperative policy credit details could not be loaded.")),
                                 {13, 600, QColor(AppTheme::Palette::red700)}, card, Kit::TextLook::measured);
        text->setObjectName(QStringLiteral("creditDetailPolicyErrorText"));
        column->addWidget(text);
        QPushButton *retry = Kit::outlineButton(QStringLiteral("Retry"), detailTone(Tone::red), card);
        retry->setObjectName(QStringLiteral("creditDetailPolicyRetry"));
        // The request id is read at the click, not when the card is built, so a retry asks for the
        // request the screen holds at that moment.
        connect(retry, &QPushButton::clicked, this, [this] { loadPolicyContext(CR::requestId(m_request)); });
        column->addWidget(retry, 0, Qt::AlignLeft);
        return card;
    }
    // m_policyContext holds a value here: for a policy-scoped request the branch above has already
    // returned when it was empty.
    if (m_scope.isPolicyScoped)
        return buildPolicyCreditReviewCard(parent, *m_policyContext);
    // The test reads the raw field and not kycStatusOf, so only a status really present in the
    // request leads to the store review. A missing or blank one leads to the amber card that asks
    // for a refresh.
    if (!FV::trimmedOrEmpty(m_request.value(QStringLiteral("kyc_status"))).isEmpty())
        return buildLegacyStoreCreditReviewCard(parent);
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailAssessmentUnavailable"), AppTheme::sheet(QStringLiteral("%amber50")),
                              AppTheme::sheet(QStringLiteral("%amber200")));
    QVBoxLayout *column = detailColumn(card);
    column->addWidget(Kit::text(QStringLiteral("Credit assessment unavailable. Refresh this request before making a "
                                               "decision."),
                                {13, 600, QColor(AppTheme::Palette::amber800)}, card, Kit::TextLook::measured));
    return card;
}

// The review for a request outside policy scope. Score, available amount, risk text and badge tone
// all come from the one storeReview result, so they cannot disagree with each other within a card.
QWidget *CreditRequestDetailScreen::buildLegacyStoreCreditReviewCard(QWidget *parent)
{
    const CR::StoreReview review = CR::storeReview(m_request);
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailStoreReview"));
    QVBoxLayout *column = detailColumn(card, 16, 10);
    // The header is assembled here instead of through detailBadgedColumn, because that helper
    // returns only the column and the badge needs its own object name.
    auto *header = new QHBoxLayout;
    header->addWidget(detailHeading(QStringLiteral("Store credit review (non-policy)"), card), 1);
    PillLabel *badge = detailBadge(review.risk, review.badge, card);
    badge->setObjectName(QStringLiteral("creditDetailRiskBadge"));
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(Kit::text(QStringLiteral("Indicative score only — not used for cooperative policy checkout."),
                                {12, 500, kDetailMuted}, card, Kit::TextLook::measured));
    auto *tiles = Kit::row(nullptr, 10);
    tiles->addWidget(detailMetricTile(QStringLiteral("300–850 model"), QStringLiteral("Indicative score"),
                                      QString::number(review.score), card), 1);
    tiles->addWidget(detailMetricTile(QStringLiteral("Heuristic, not policy"), QStringLiteral("Est. available"),
                                      formatKes(review.available, 0), card), 1);
    column->addLayout(tiles);
    QFrame *box = detailCard(card, QStringLiteral("creditDetailSignals"), AppTheme::sheet(QStringLiteral("%slate50")));
    QVBoxLayout *signalColumn = detailColumn(box, 12, 2);
    const QString kyc = CR::kycStatusOf(m_request);
    // The comparison gives a plain bool, which fills the optional: this value is green or amber,
    // never the dark ink that the rows with std::nullopt get.
    signalColumn->addWidget(detailSignalRow(QStringLiteral("KYC"), kyc, kyc.toLower() == QStringLiteral("verified"), box));
    signalColumn->addWidget(detailSignalRow(QStringLiteral("Crop"), CR::cropOf(m_request), std::nullopt, box));
    signalColumn->addWidget(detailSignalRow(QStringLiteral("KYC outstanding"),
                                            formatKes(CR::amountOf(m_request, QStringLiteral("outstanding_debt")), 0),
                                            std::nullopt, box));
    column->addWidget(box);
    column->addWidget(buildFarmerLandAndHarvestRecords(card));
    return card;
}

// `context` is read only while the card is being built. Whatever a click needs later is copied
// into its lambda, because the screen may replace its stored context in the meantime.
QWidget *CreditRequestDetailScreen::buildPolicyCreditReviewCard(QWidget *parent, const QVariantMap &context)
{
    const Money total = CR::amountOf(m_request, QStringLiteral("total_cost"));
    const QString kyc = CR::kycStatusOf(m_request);
    // The label decides the badge's text and, through labelTone, its colour. It depends on the KYC
    // status and the cart total as well as on the context, so all three are worked out before the
    // header.
    const QString label = CR::policyExposureLabel(context, kyc, total);
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailPolicyReview"));
    QVBoxLayout *column = detailColumn(card, 16, 10);

    auto *header = new QHBoxLayout;
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(detailHeading(QStringLiteral("Cooperative policy credit"), card));
    const QString season = FV::textOr(context.value(QStringLiteral("season")), QString());
    // The season is added only when there is one: "Cooperative" with season "A" reads "Cooperative
    // • Season A", and without a season just "Cooperative".
    QString organisation = FV::textOr(context.value(QStringLiteral("organization_name")), QStringLiteral("Cooperative"));
    if (!season.isEmpty())
        organisation += QStringLiteral(" • Season ") + season;
    titles->addWidget(Kit::text(organisation, {13, 500, kDetailMuted}, card, Kit::TextLook::measured));
    header->addLayout(titles, 1);
    PillLabel *badge = detailBadge(label, CR::labelTone(label), card);
    badge->setObjectName(QStringLiteral("creditDetailExposureBadge"));
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);

    const QString policyId = FV::trimmedOrEmpty(context.value(QStringLiteral("policy_id")));
    // The link appears only for the cooperative finance audience and only with a policy id to
    // open; other audiences get the same card without it.
    if (m_audience == CreditRequestReviewAudience::cooperativeFinance && !policyId.isEmpty()) {
        QPushButton *link = detailLinkButton(season.isEmpty() ? QStringLiteral("View season policy")
                                                              : QStringLiteral("View season ") + season + QStringLiteral(" policy"),
                                             QStringLiteral("creditDetailSeasonPolicy"), card);
        // policyId is captured by value, since it is a local that is gone by the time of the
        // click.
        connect(link, &QPushButton::clicked, this, [this, policyId] { openSeasonPolicy(policyId); });
        column->addWidget(link, 0, Qt::AlignLeft);
    }

    // The tiles stand side by side on a wide page and stacked on a narrow one. Both branches are
    // cast to QBoxLayout because a conditional expression needs one common type, and the base
    // class offers all that is used below.
    QBoxLayout *tiles = isWide() ? static_cast<QBoxLayout *>(new QHBoxLayout) : static_cast<QBoxLayout *>(new QVBoxLayout);
    tiles->setSpacing(10);
    tiles->addWidget(detailMetricTile(QStringLiteral("After this application reserve"), QStringLiteral("Available now"),
                                      CR::policyAmountText(context, QStringLiteral("available_credit")), card), 1);
    tiles->addWidget(detailMetricTile(QStringLiteral("Effective policy ceiling"), QStringLiteral("Checkout cap"),
                                      CR::policyCapText(context), card), 1);
    // The request amount comes from policyRequestAmount, which is given the context and the cart
    // total. The fit text at the bottom uses the same call, so tile and sentence show the same
    // figure.
    tiles->addWidget(detailMetricTile(QStringLiteral("Requested on credit"), QStringLiteral("This cart"),
                                      formatKes(CR::policyRequestAmount(context, total), 0), card), 1);
    column->addLayout(tiles);

    column->addWidget(Kit::text(QStringLiteral("Policy utilization"), {13, 700, kDetailInk}, card, Kit::TextLook::measured));
    auto *bar = new QProgressBar(card);
    bar->setObjectName(QStringLiteral("creditDetailUtilisation"));
    // QProgressBar counts in whole numbers, so the share is scaled to thousandths: 0.375 becomes
    // 375, and the cast cuts 0.9996 to 999. The share has to lie between 0 and 1, as QProgressBar
    // ignores a value outside its range.
    bar->setRange(0, 1000);
    const double fill = CR::policyUtilisation(context);
    bar->setValue(int(fill * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    // AppTheme::sheet resolves the palette names first, and arg then puts the chunk colour into
    // %1. The bar turns amber only above 0.9; a share of exactly 0.9 is still dark green. The
    // radius of 4 is half the fixed height of 8.
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QProgressBar { background: %slate200; border: none; border-radius: 4px; }"
                                      " QProgressBar::chunk { background: %1; border-radius: 4px; }"))
                           .arg((fill > 0.9 ? detailTone(Tone::amber) : detailTone(Tone::darkGreen)).name()));
    column->addWidget(bar);
    QLabel *exposure = Kit::text(CR::policyExposureLine(context), {12, 500, kDetailMuted}, card, Kit::TextLook::measured);
    exposure->setObjectName(QStringLiteral("creditDetailExposureLine"));
    column->addWidget(exposure);

    auto *chips = Kit::row(nullptr, 6);
    const bool verified = kyc.toLower() == QStringLiteral("verified");
    chips->addWidget(detailStatusChip(verified ? QStringLiteral("KYC verified") : QStringLiteral("KYC: ") + kyc, verified, card));
    // The flag is inverted for the chip's colour: a frozen limit is the negative case and gets the
    // amber ground, an active one the green.
    const bool frozen = CR::isTrue(context.value(QStringLiteral("is_frozen")));
    chips->addWidget(detailStatusChip(frozen ? QStringLiteral("Limit frozen") : QStringLiteral("Limit active"), !frozen, card));
    if (CR::isTrue(context.value(QStringLiteral("has_active_exception"))))
        chips->addWidget(detailStatusChip(QStringLiteral("Board exception"), true, card));
    // Only the exact value "agrovet_operator" reads as "Store approves". A missing or different
    // authority reads as "Finance approves". Both chips are green, because this states who decides
    // and not whether something is wrong.
    const bool storeApproves = FV::textOr(context.value(QStringLiteral("approval_authority")), QString())
                               == QStringLiteral("agrovet_operator");
    chips->addWidget(detailStatusChip(storeApproves ? QStringLiteral("Store approves") : QStringLiteral("Finance approves"),
                                      true, card));
    chips->addStretch(1);
    column->addLayout(chips);

    column->addWidget(Kit::text(QStringLiteral("Limit breakdown"), {13, 700, kDetailInk}, card, Kit::TextLook::measured));
    column->addWidget(detailSignalRow(QStringLiteral("Assigned limit"),
                                      CR::policyAmountText(context, QStringLiteral("aggregator_assigned_limit")),
                                      std::nullopt, card));
    column->addWidget(detailSignalRow(QStringLiteral("Policy max / farmer"),
                                      CR::policyAmountText(context, QStringLiteral("policy_max_per_farmer")),
                                      std::nullopt, card));
    // The headroom at checkout is known only from the context's own amounts.
    const std::optional<Money> availableBefore = CR::policyAvailableBefore(context, total);
    // An unknown headroom is drawn as a dash, so it cannot be mistaken for a real headroom of
    // zero.
    column->addWidget(detailSignalRow(QStringLiteral("At checkout"),
                                      availableBefore ? formatKes(*availableBefore, 0) + QStringLiteral(" available")
                                                      : QStringLiteral("—"),
                                      std::nullopt, card));
    column->addWidget(detailSignalRow(QStringLiteral("Primary crop"), CR::cropOf(m_request), std::nullopt, card));
    column->addWidget(buildFarmerLandAndHarvestRecords(card));

    // One flag chooses the ground, the border, the sentence and the text colour of the closing
    // box, so these four always agree. It changes nothing else on the card; the decision buttons
    // are built separately from a Decision value.
    const bool fits = CR::policyFits(context, kyc, total);
    QFrame *fit = detailCard(card, QStringLiteral("creditDetailPolicyFit"), fits ? AppTheme::sheet(QStringLiteral("%green50")) : AppTheme::sheet(QStringLiteral("%amber50")),
                             fits ? AppTheme::sheet(QStringLiteral("%green200")) : AppTheme::sheet(QStringLiteral("%amber200")));
    QVBoxLayout *fitColumn = detailColumn(fit, 12);
    // The positive text quotes both figures it rests on: a request of 2,000 against a headroom of
    // 5,000 names the two amounts in that order. The other text gives no figures and sends the
    // reader to the cooperative.
    const QString fitText = fits
        ? QStringLiteral("This application fit the cooperative checkout rules when submitted (")
              + formatKes(CR::policyRequestAmount(context, total), 0) + QStringLiteral(" against ")
              + formatKes(availableBefore.value_or(Money()), 0) + QStringLiteral(" available then).")
        : QStringLiteral("This cart may exceed the farmer's cooperative credit headroom or eligibility. Confirm with the "
                         "cooperative before approving.");
    QLabel *fitLabel = Kit::text(fitText, {13, 600, fits ? detailTone(Tone::darkGreen) : QColor(AppTheme::Palette::amber800)}, fit, Kit::TextLook::measured);
    fitLabel->setObjectName(QStringLiteral("creditDetailPolicyFitText"));
    fitColumn->addWidget(fitLabel);
    column->addWidget(fit);
    return card;
}

// The land and harvest block at the end of the store and the policy review. It shows two totals
// and, when there is something behind them, a toggle that opens the single plots and batches.
// Everything is read from m_request, so details that arrive later appear once the block is built
// again.
QWidget *CreditRequestDetailScreen::buildFarmerLandAndHarvestRecords(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = Kit::column(block, {0, 0, 0, 0}, 4);
    column->addWidget(Kit::text(QStringLiteral("Farm profile signals"), {13, 700, kDetailInk}, block, Kit::TextLook::measured));
    const QVariant scopeValue = m_request.value(QStringLiteral("farm_records_scope"));
    // The scope line is drawn only when the field is an object. Its label is preferred, the
    // organisation's name stands in when no label is present, and a blank result adds no line.
    if (const std::optional<QVariantMap> scope = FV::object(scopeValue)) {
        const QVariant label = FV::present(scope->value(QStringLiteral("label"))) ? scope->value(QStringLiteral("label"))
                                                                                 : scope->value(QStringLiteral("organization_name"));
        const QString text = FV::trimmedOrEmpty(label);
        if (!text.isEmpty())
            column->addWidget(Kit::text(text, {12, 500, kDetailMuted}, block, Kit::TextLook::measured));
    }
    QFrame *box = detailCard(block, QStringLiteral("creditDetailFarmSignals"), AppTheme::sheet(QStringLiteral("%slate50")));
    QVBoxLayout *boxColumn = detailColumn(box, 12, 4);
    // Area and weight are parsed as Money and then turned into doubles. A missing or unreadable
    // value falls back to an empty Money, so the tests below see no land or no harvest.
    const double hectares = FV::amountOr(m_request.value(QStringLiteral("land_hectares")), Money()).toDouble();
    const double kilograms = FV::amountOr(m_request.value(QStringLiteral("harvest_kg")), Money()).toDouble();
    const qint64 plots = CR::plotCountOf(m_request);
    const qint64 batches = CR::harvestBatchCountOf(m_request);
    boxColumn->addWidget(detailSignalRow(QStringLiteral("Mapped land"), CR::mappedLandText(hectares, plots), std::nullopt, box));
    // Land counts as missing only when both the plot count and the area are empty. An area of 1.5
    // hectares with a count of 0 still counts as land, so the hint is left out.
    const bool noPlots = plots == 0 && hectares <= 0;
    if (noPlots)
        boxColumn->addWidget(Kit::text(QStringLiteral("No mapped plots in this facility scope."), {12, 500, kDetailMuted}, box, Kit::TextLook::measured));
    boxColumn->addWidget(
        detailSignalRow(QStringLiteral("Recorded harvest"), CR::recordedHarvestText(kilograms, batches), std::nullopt, box));
    // The same rule as for land: a weight without a batch count, or a count without a weight, is
    // enough to count as a harvest.
    const bool noHarvest = batches == 0 && kilograms <= 0;
    if (noHarvest)
        boxColumn->addWidget(
            Kit::text(QStringLiteral("No harvest intake recorded in this facility scope."), {12, 500, kDetailMuted}, box, Kit::TextLook::measured));
    // The toggle is dropped only when both sides are empty. With plots but no harvest, the harvest
    // hint and the toggle appear together.
    if (!(noPlots && noHarvest)) {
        QPushButton *toggle = detailLinkButton(m_showFarmRecordDetails ? QStringLiteral("Hide plot & harvest details")
                                                                       : QStringLiteral("View plot & harvest details"),
                                               QStringLiteral("creditDetailFarmToggle"), box);
        // The button is disabled while details load, so a second click cannot start another toggle
        // in the middle of it. The spinner beside it shows under the same flag.
        toggle->setEnabled(!m_loadingFarmRecordDetails);
        connect(toggle, &QPushButton::clicked, this, [this] { toggleFarmRecordDetails(); });
        auto *toggleRow = new QHBoxLayout;
        toggleRow->addWidget(toggle);
        if (m_loadingFarmRecordDetails)
            toggleRow->addWidget(new BusySpinner(14, QColor(AppTheme::Palette::green700), box));
        toggleRow->addStretch(1);
        boxColumn->addLayout(toggleRow);
    }
    // The details follow the flag alone, so the lists may still be empty while it is set. A
    // heading is then left out together with its lines, and "Mapped plots" or "Harvest batches"
    // never stands over nothing.
    if (m_showFarmRecordDetails) {
        const QStringList plotLines = CR::plotRecordLines(m_request);
        if (!plotLines.isEmpty()) {
            boxColumn->addWidget(Kit::text(QStringLiteral("Mapped plots"), {12, 800, kDetailInk}, box, Kit::TextLook::measured));
            for (const QString &line : plotLines)
                boxColumn->addWidget(Kit::text(line, {12, 500, kDetailMuted}, box, Kit::TextLook::measured));
        }
        const QStringList harvestLines = CR::harvestRecordLines(m_request);
        if (!harvestLines.isEmpty()) {
            boxColumn->addWidget(Kit::text(QStringLiteral("Harvest batches"), {12, 800, kDetailInk}, box, Kit::TextLook::measured));
            for (const QString &line : harvestLines)
                boxColumn->addWidget(Kit::text(line, {12, 500, kDetailMuted}, box, Kit::TextLook::measured));
        }
    }
    column->addWidget(box);
    return block;
}

// Lists the cart's items, then the total and the date, then the repayment rows if they apply. The
// items and the total come from m_request, while the state and the remaining debt come from
// `derived`, which the caller must have worked out from the same request.
QWidget *CreditRequestDetailScreen::buildCartCard(QWidget *parent, const CR::Derived &derived)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailCart"));
    QVBoxLayout *column = detailColumn(card, 14, 8);
    if (CR::isTrue(m_request.value(QStringLiteral("is_counter_offer")))) {
        QLabel *banner = Kit::text(QStringLiteral("Counter-Offer Active: Updated Pricing & Breakdown below."), {13, 700,
                                   QColor(AppTheme::Palette::blue700)}, card, Kit::TextLook::measured);
        banner->setObjectName(QStringLiteral("creditDetailCounterOfferBanner"));
        // This sheet replaces the label's own one, so font and colour are repeated next to the
        // blue ground and the padding.
        banner->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { font-size: 13px; font-weight: 700; color: %blue700; background: %blue100;"
                                             " border-radius: 8px; padding: 8px; }")));
        column->addWidget(banner);
    }
    // The operator's products are passed in beside the request because a line also carries a stock
    // value, which the chip below is made from. A request without lines goes straight to the
    // divider and the total.
    for (const CR::ItemLine &line : CR::itemLines(m_request, m_state.operatorProducts())) {
        auto *row = Kit::styledFrame(card, QStringLiteral("creditDetailItem"), AppTheme::sheet(QStringLiteral("QFrame#creditDetailItem { background: %slate50; border-radius: 10px; }")));
        auto *rowLayout = Kit::row(row, {10, 10, 10, 10}, 10);
        const CR::CategoryIcon category = CR::categoryIcon(line.category);
        auto *icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("creditDetailItemIcon"));
        // A pixmap does not tell which icon it was drawn from, so the name is kept as a property
        // on the label.
        icon->setProperty("kvIcon", category.name);
        icon->setPixmap(ShellIcon::pixmap(category.name, 24, category.colour));
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = Kit::column(nullptr, 3);
        QLabel *name = Kit::text(line.name, {14, 800, kDetailInk}, row, Kit::TextLook::measured);
        name->setObjectName(QStringLiteral("creditDetailItemName"));
        texts->addWidget(name);
        QLabel *details = Kit::text(CR::itemLineDetails(line), {12, 500, kDetailMuted}, row, Kit::TextLook::measured);
        details->setObjectName(QStringLiteral("creditDetailItemDetails"));
        texts->addWidget(details);
        const CR::StockChip chip = CR::stockChip(line.stock);
        auto *chipRow = new QHBoxLayout;
        PillLabel *stock = detailBadge(chip.text, chip.tone, row);
        stock->setObjectName(QStringLiteral("creditDetailStockChip"));
        chipRow->addWidget(stock);
        // The stretch takes up the rest of the row, so the chip keeps its own width instead of
        // filling the column.
        chipRow->addStretch(1);
        texts->addLayout(chipRow);
        rowLayout->addLayout(texts, 1);
        QLabel *total = Kit::text(formatKes(line.total, 0), {14, 800, kDetailInk}, row, Kit::TextLook::measured);
        total->setAlignment(Qt::AlignRight | Qt::AlignTop);
        rowLayout->addWidget(total, 0, Qt::AlignTop);
        column->addWidget(row);
    }
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
    column->addWidget(divider);
    QWidget *grand = detailRow(QStringLiteral("Grand Total Credit Requested"),
                               formatKes(CR::amountOf(m_request, QStringLiteral("total_cost")), 0), true, card);
    grand->setObjectName(QStringLiteral("creditDetailGrandTotal"));
    column->addWidget(grand);
    column->addWidget(detailRow(QStringLiteral("Application Date"), CR::applicationDate(m_request), false, card));
    const Money repaid = CR::amountOf(m_request, QStringLiteral("amount_repaid"));
    // An approved request shows these rows even with nothing repaid, so the full debt is visible
    // from the start. In any other state they appear only after a repayment: one with 500 repaid
    // gets them, one with 0 does not.
    if (derived.state == QStringLiteral("approved") || repaid.isPositive()) {
        auto *second = new QFrame(card);
        second->setFrameShape(QFrame::HLine);
        second->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
        column->addWidget(second);
        // Both repayment rows pass 2 to formatKes, while the item totals and the grand total pass
        // 0. Keep the two rows alike, so that repaid and remaining can be compared.
        QWidget *repaidRow = detailRow(QStringLiteral("Amount Repaid"), formatKes(repaid, 2), false, card);
        repaidRow->setObjectName(QStringLiteral("creditDetailRepaid"));
        column->addWidget(repaidRow);
        QWidget *remainingRow = detailRow(QStringLiteral("Remaining Debt"), formatKes(derived.remaining, 2), true, card);
        remainingRow->setObjectName(QStringLiteral("creditDetailRemaining"));
        column->addWidget(remainingRow);
    }
    return card;
}

// The two-instalment plan shown under the pickup card and the disbursed card. It only displays the
// plan: no row has a button, and nothing here looks at what has been repaid.
QWidget *CreditRequestDetailScreen::buildMilestones(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = Kit::column(block, {0, 6, 0, 0}, 6);
    column->addWidget(Kit::text(QStringLiteral("Harvest Repayment Milestones"), {14, 800, kDetailInk}, block, Kit::TextLook::measured));
    // One text serves both rows, since each instalment is half of the credit; the amount is worked
    // out once and cannot differ between them.
    const QString half = CR::milestoneAmount(m_request);
    // `half` is captured by reference, which holds only because the lambda is called inside this
    // function. It must not be connected to a signal or stored, as the text is gone after the
    // return.
    const auto milestone = [block, column, &half](const QString &label, const QString &due) {
        QFrame *row = detailCard(block, QStringLiteral("creditDetailMilestone"), AppTheme::sheet(QStringLiteral("%slate50")));
        auto *layout = Kit::row(row, {12, 8, 12, 8});
        auto *texts = Kit::column(nullptr, 2);
        texts->addWidget(Kit::text(label, {13, 700, kDetailInk}, row, Kit::TextLook::measured));
        texts->addWidget(Kit::text(due, {12, 500, kDetailMuted}, row, Kit::TextLook::measured));
        layout->addLayout(texts, 1);
        layout->addWidget(Kit::text(half, {13, 800, kDetailInk}, row, Kit::TextLook::measured), 0, Qt::AlignVCenter);
        column->addWidget(row);
    };
    milestone(QStringLiteral("Installment 1 (50% Mid-Season)"), QStringLiteral("Due in 45 Days"));
    // The second due text is taken from the request, while the first is a fixed "45 Days" whatever
    // the request says.
    milestone(QStringLiteral("Installment 2 (50% Harvest)"), CR::harvestDueText(m_request));
    return block;
}

// The card for an order that waits for its pickup: it starts the code check and the resend, and
// both are carried out by the screen's own methods. The buttons' enabled state is taken from the
// flags at the time of building.
QWidget *CreditRequestDetailScreen::buildPickupAndRepaymentCard(QWidget *parent)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailPickup"));
    QVBoxLayout *column = detailBadgedColumn(card, QStringLiteral("Store Pickup & OTP Code"),
                                             QStringLiteral("OTP Sent via SMS"), Tone::green);
    column->addWidget(Kit::text(QStringLiteral("When farmer arrives at store, enter their 6-digit OTP or scan QR code to "
                                               "complete item handover."),
                                {13, 500, kDetailMuted}, card, Kit::TextLook::measured));
    auto *buttons = Kit::row(nullptr, 10);
    QPushButton *verify = Kit::solidButton(QStringLiteral("Verify Pickup OTP"), card);
    verify->setObjectName(QStringLiteral("creditDetailVerifyPickup"));
    verify->setIcon(ShellIcon::icon(QStringLiteral("qr_code"), 18, Qt::white));
    // A running decision locks both buttons, so the handover cannot be started while another
    // action on the request is still open.
    verify->setEnabled(!m_decisionRunning);
    connect(verify, &QPushButton::clicked, this, [this] { runPickupVerification(); });
    QPushButton *resend = Kit::outlineButton(QStringLiteral("Resend SMS"), detailTone(Tone::darkGreen), card);
    resend->setObjectName(QStringLiteral("creditDetailResend"));
    resend->setIcon(ShellIcon::icon(QStringLiteral("sms"), 18, detailTone(Tone::darkGreen)));
    // The resend is also locked by its own flag, which stops a double click from sending two
    // messages. A running resend leaves the verify button usable, because the farmer may already
    // hold a code.
    resend->setEnabled(!m_resendRunning && !m_decisionRunning);
    connect(resend, &QPushButton::clicked, this, [this] { runResend(); });
    buttons->addWidget(verify, 1);
    buttons->addWidget(resend, 1);
    column->addLayout(buttons);
    column->addWidget(buildMilestones(card));
    return card;
}

// The closing card after the handover. It has no buttons; the time in its sentence comes from
// handoverTime, and the milestones stay visible because the credit is still to be repaid after the
// items are collected.
QWidget *CreditRequestDetailScreen::buildDisbursedSummaryCard(QWidget *parent)
{
    QFrame *card = detailCard(parent, QStringLiteral("creditDetailDisbursed"));
    QVBoxLayout *column = detailBadgedColumn(card, QStringLiteral("Handover & Disbursement Complete"),
                                             QStringLiteral("Disbursed"), Tone::darkGreen);
    QLabel *text = Kit::text(QStringLiteral("The 6-digit pickup OTP was successfully verified on ") + CR::handoverTime(m_request)
                                 + QStringLiteral(". Store items have been collected and this credit transaction is "
                                                  "finalized."),
                             {13, 500, kDetailMuted}, card, Kit::TextLook::measured);
    text->setObjectName(QStringLiteral("creditDetailDisbursedText"));
    column->addWidget(text);
    column->addWidget(buildMilestones(card));
    return card;
}

// Turns the notice chosen by the rules into a widget. For `none` it returns nullptr, so the caller
// has to test the result before adding it to a layout.
QWidget *CreditRequestDetailScreen::buildNotice(QWidget *parent, CR::Notice notice)
{
    switch (notice) {
    case CR::Notice::none:
        return nullptr;
    // The braces give the case its own scope. Without them the later labels would jump past the
    // initialised local, which C++ does not allow.
    case CR::Notice::loading: {
        auto *spinner = new BusySpinner(28, QColor(AppTheme::Palette::green700), parent);
        spinner->setObjectName(QStringLiteral("creditDetailScopeLoading"));
        return spinner;
    }
    case CR::Notice::awaitingFinance: {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailAwaitingFinance"), AppTheme::sheet(QStringLiteral("%amber50")),
                                  AppTheme::sheet(QStringLiteral("%amber200")));
        QVBoxLayout *column = detailColumn(card, 14, 4);
        column->addWidget(Kit::text(QStringLiteral("Awaiting cooperative finance approval"), {14, 800, QColor(AppTheme::Palette::amber800)}, card, Kit::TextLook::measured));
        column->addWidget(Kit::text(QStringLiteral("This is a policy-scoped credit order. The cooperative finance team must "
                                                   "approve it and issue a pickup OTP before you can hand over items."),
                                    {13, 500, QColor(AppTheme::Palette::amber800)}, card, Kit::TextLook::measured));
        return card;
    }
    // Both approvals lead to the same green card and the same next step, the pickup code. Only the
    // sentence differs, by who gave the approval.
    case CR::Notice::storeApproved:
    case CR::Notice::financeApproved: {
        QFrame *card = detailCard(parent, QStringLiteral("creditDetailApprovedNotice"), AppTheme::sheet(QStringLiteral("%green50")),
                                  AppTheme::sheet(QStringLiteral("%green200")));
        QVBoxLayout *column = detailColumn(card, 14, 4);
        column->addWidget(Kit::text(notice == CR::Notice::storeApproved
                ? QStringLiteral("Store approval complete. Verify the farmer pickup OTP below to disburse items.")
                : QStringLiteral("Cooperative finance approved this order. Verify the farmer pickup OTP below to disburse items."),
            {13, 600, detailTone(Tone::darkGreen)}, card, Kit::TextLook::measured));
        return card;
    }
    }
    // Each case above returns, so this line is reached only by a value that none of them names; it
    // then acts like `none`.
    return nullptr;
}

// Offers the actions of one Decision: nothing, a single repayment button, or Reject beside one of
// two ways to approve. While m_decisionRunning is set the buttons are built disabled, so a second
// decision cannot be started over the first.
QWidget *CreditRequestDetailScreen::buildDecisionButtons(QWidget *parent, CR::Decision decision)
{
    // Tested before the row is created, so no empty widget is left behind on the parent.
    if (decision == CR::Decision::none)
        return nullptr;
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("creditDetailDecisions"));
    auto *layout = Kit::row(row, {0, 4, 0, 0}, 12);
    // The id is copied into the click handlers, so each button acts on the request it was drawn
    // for, even if m_request has changed since.
    const QString id = CR::requestId(m_request);
    if (decision == CR::Decision::recordRepayment) {
        QPushButton *record = Kit::solidButton(QStringLiteral("Record Credit Repayment"), row);
        record->setObjectName(QStringLiteral("creditDetailRecordRepayment"));
        record->setEnabled(!m_decisionRunning);
        const QString phone = FV::textOr(m_request.value(QStringLiteral("farmer_phone")), QString());
        // Phone and remaining debt are fixed when the button is built. After a repayment the row
        // has to be built again, or the dialog would open with the old debt.
        const Money remaining = CR::remainingDebt(m_request);
        connect(record, &QPushButton::clicked, this,
                [this, id, phone, remaining] { showRecordRepaymentDialog(id, phone, remaining); });
        layout->addWidget(record, 1);
        // Returning here keeps Reject out of the repayment case; the code below serves the two
        // approval cases only.
        return row;
    }
    QPushButton *reject = Kit::outlineButton(QStringLiteral("Reject"), detailTone(Tone::red), row);
    reject->setObjectName(QStringLiteral("creditDetailReject"));
    reject->setEnabled(!m_decisionRunning);
    connect(reject, &QPushButton::clicked, this, [this, id] { showRejectDialog(id); });
    layout->addWidget(reject, 1);
    if (decision == CR::Decision::financeRejectApprove) {
        // The doubled "&" is Qt's way to show one, so the button reads "Approve & OTP".
        QPushButton *approve = Kit::solidButton(QStringLiteral("Approve && OTP"), row);
        approve->setObjectName(QStringLiteral("creditDetailApproveFinance"));
        approve->setEnabled(!m_decisionRunning);
        // The finance approval works with a financing id looked up from the request id, whereas
        // Reject and the PIN approval pass the request id itself. Do not swap the two.
        const QString financingId = financingIdForActions(id);
        connect(approve, &QPushButton::clicked, this, [this, financingId] { approveAsCooperativeFinance(financingId); });
        layout->addWidget(approve, 1);
    } else {
        // Any decision not handled above ends here, with the operator's PIN dialog as the way to
        // approve. A new Decision value needs its own branch, or it would get this button.
        QPushButton *approve = Kit::solidButton(QStringLiteral("Approve (PIN)"), row);
        approve->setObjectName(QStringLiteral("creditDetailApprovePin"));
        approve->setEnabled(!m_decisionRunning);
        connect(approve, &QPushButton::clicked, this, [this, id] { showOperatorPinApprovalDialog(id); });
        layout->addWidget(approve, 1);
    }
    return row;
}
