/*
 * Guides the user through four steps that end in a new season policy draft. The entries live in
 * the input widgets themselves, apart from the waterfall order, which is kept as a list of codes
 * and read back after a drag. Moving forward runs a few light checks; the figures are parsed only
 * on submission, when the texts become a draft that is sent to the policy service. The review step
 * is filled from the widgets each time it is shown. On success the page closes with a boolean
 * true, which tells the workspace screen to reload and show its drafts.
 */
#include "screens/aggregator/policy/create_cooperative_policy_screen.h"

#include "navigation/page_flow.h"
#include "platform/clock.h"
#include "screens/aggregator/policy/policy_draft_editor.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "services/finance/policy_draft_figures.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/sliding_stacked_widget.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// Segments up to and including the current step take the first colour, later ones the second.
constexpr QRgb kWizardSegmentOn = AppTheme::Palette::green700;
constexpr QRgb kWizardSegmentOff = AppTheme::Palette::slate200;

// One line of the review. The value is neither wrapped nor stretched, so it keeps the width of its
// text at the right edge while the label takes the remaining space.
QWidget *wizardReviewRow(const QString &labelText, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("reviewRow"));
    row->setProperty("label", labelText);
    auto *line = Kit::row(row, {0, 0, 0, 12}, 12);
    QLabel *name = Kit::text(labelText, {14, 400, AppTheme::Palette::slate500}, row, Kit::TextLook::plain);
    line->addWidget(name, 1, Qt::AlignTop);
    QLabel *shown = Kit::text(value, {14, 600, AppTheme::Palette::slate900}, row, Kit::TextLook::plain);
    shown->setObjectName(QStringLiteral("reviewValue"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    shown->setWordWrap(false);
    line->addWidget(shown, 0, Qt::AlignTop);
    return row;
}

} // namespace

// The waterfall order is set in the initialiser list because buildApprovalsStep fills its list
// from it. The pages are then added in step order, and showStep comes last since it touches the
// pages, the segments and both footer buttons.
CreateCooperativePolicyScreen::CreateCooperativePolicyScreen(QWidget *parent)
    : QWidget(parent)
    , m_waterfall(defaultPolicyWaterfallOrder())
{
    auto *column = Kit::screenColumn(this, QStringLiteral("createCooperativePolicyScreen"), "slate50");
    column->addWidget(PageFlow::topBar(this, QStringLiteral("New season policy")));

    // Created without a parent widget; addLayout below hands it to the screen's column.
    auto *progress = Kit::row(nullptr, {20, 12, 20, 4}, 8);
    // One segment for each page; this number, the pages added below and the final step 3 in
    // showStep and nextStep have to change together.
    for (int i = 0; i < 4; ++i) {
        auto *segment = new QFrame(this);
        segment->setObjectName(QStringLiteral("wizardProgressSegment"));
        segment->setFixedHeight(4);
        progress->addWidget(segment, 1);
        m_segments.append(segment);
    }
    column->addLayout(progress);

    m_pages = new SlidingStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("wizardPages"));
    // Steps slide in 250 ms with an ease-out curve (cubic 0, 0, 0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_pages->setSlideDuration(250);
    m_pages->setSlideEasing(easeOut);
    // The order of these calls fixes the step numbers. nextStep checks the season at step 0 and
    // the threshold at step 2 and submits at step 3, so moving a page means moving its check.
    m_pages->addWidget(stepPanel(QStringLiteral("Season setup"), QStringLiteral("Choose the season and when farmers are paid."),
                                 buildSeasonStep(), QStringLiteral("wizardStepSeason")));
    m_pages->addWidget(stepPanel(QStringLiteral("Credit & guarantee limits"),
                                 QStringLiteral("Set guardrails for input credit and cooperative exposure."),
                                 buildLimitsStep(), QStringLiteral("wizardStepLimits")));
    m_pages->addWidget(stepPanel(QStringLiteral("Approvals & settlement order"),
                                 QStringLiteral("Configure deduction waterfall, routing, and payment defaults."),
                                 buildApprovalsStep(), QStringLiteral("wizardStepApprovals")));
    m_pages->addWidget(stepPanel(QStringLiteral("Review draft"),
                                 QStringLiteral("Confirm values before creating the draft policy."), buildReviewStep(),
                                 QStringLiteral("wizardStepReview")));
    column->addWidget(m_pages, 1);

    auto *footer = Kit::styledFrame(this, QStringLiteral("wizardFooter"), AppTheme::sheet(QStringLiteral("QFrame#wizardFooter { background: white; border-top: 1px solid %slate100; }")));
    auto *buttons = Kit::row(footer, {20, 12, 20, 16}, 12);
    m_back = new QPushButton(QStringLiteral("Cancel"), footer);
    m_back->setObjectName(QStringLiteral("wizardBackButton"));
    AppTheme::setRole(m_back, AppTheme::Role::secondaryButton);
    // One button serves as "Cancel" on the first step and "Back" on the others; previousStep
    // decides by m_step, not by the caption.
    connect(m_back, &QPushButton::clicked, this, [this] { previousStep(); });
    buttons->addWidget(m_back);
    m_next = new Kit::BusyButton(QStringLiteral("Continue"), footer);
    m_next->setObjectName(QStringLiteral("wizardNextButton"));
    connect(m_next, &QPushButton::clicked, this, [this] { nextStep(); });
    buttons->addWidget(m_next, 1);
    column->addWidget(footer);
    Kit::setNoticeFloor(this, footer);

    showStep(0);
}

// Wraps a step's inputs in a title, a subtitle and a vertical scroller. The build methods return a
// body without a parent, and this method takes it into the panel.
QWidget *CreateCooperativePolicyScreen::stepPanel(const QString &title, const QString &subtitle, QWidget *body,
                                                  const QString &objectName)
{
    auto *content = new QWidget;
    content->setObjectName(objectName);
    auto *column = Kit::column(content, {20, 20, 20, 20}, 0);
    QLabel *heading = Kit::text(title, {22, 800, AppTheme::Palette::slate900}, content, Kit::TextLook::plain);
    heading->setObjectName(QStringLiteral("stepTitle"));
    column->addWidget(heading);
    column->addSpacing(6);
    column->addWidget(Kit::text(subtitle, {14, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain));
    column->addSpacing(24);
    body->setParent(content);
    column->addWidget(body);
    column->addStretch(1);
    return Kit::verticalScroller(content, nullptr, QStringLiteral("policyScrollViewport"));
}

// Offers the current year as the season, padded to four digits, so year 987 would read "0987". The
// field is free text; nextStep asks only that it is not blank.
QWidget *CreateCooperativePolicyScreen::buildSeasonStep()
{
    auto *body = new QWidget;
    auto *column = Kit::column(body, {0, 0, 0, 0}, 16);
    const QString year = QString::number(Clock::current().now().date().year()).rightJustified(4, u'0');
    Kit::LabelledEdit season = Kit::labelledEdit(body, QStringLiteral("seasonField"), QStringLiteral("Season"), year);
    season.edit->setPlaceholderText(QStringLiteral("e.g. 2026"));
    m_season = season.edit;
    column->addWidget(season.box);
    // The combo box shows labels, while Kit::comboValue gives back the code behind the chosen one.
    // The review and the draft both work from that code.
    Kit::LabelledCombo schedule = Kit::labelledCombo(body, QStringLiteral("settlementScheduleField"),
                                                   QStringLiteral("Settlement schedule"), settlementScheduleCodes(),
                                                   [](const QString &c) { return settlementScheduleLabel(c); },
                                                   QStringLiteral("seasonal_payroll"));
    m_schedule = schedule.combo;
    column->addWidget(schedule.box);
    return body;
}

// Builds the money limits and the switch that ties the default limit to the ceiling. Both fields
// start at 50000 with the switch on, so they agree before any signal has fired.
QWidget *CreateCooperativePolicyScreen::buildLimitsStep()
{
    auto *body = new QWidget;
    auto *column = Kit::column(body, {0, 0, 0, 0}, 16);
    Kit::LabelledEdit cap = Kit::labelledEdit(body, QStringLiteral("deductionCapField"), QStringLiteral("Deduction cap %"),
                                            QStringLiteral("70"),
                                            QStringLiteral("Maximum share of settlement that can be deducted"));
    m_cap = cap.edit;
    column->addWidget(cap.box);
    Kit::LabelledEdit ceiling = Kit::labelledEdit(body, QStringLiteral("ceilingField"),
                                                QStringLiteral("Policy ceiling per farmer (KES)"), QStringLiteral("50000"),
                                                QStringLiteral("Maximum any member can be assigned for this season"));
    m_ceiling = ceiling.edit;
    // Runs on each keystroke, so the hidden default limit follows the ceiling as it is typed.
    connect(m_ceiling, &QLineEdit::textChanged, this, [this](const QString &text) { onMaxCreditChanged(text); });
    column->addWidget(ceiling.box);

    Kit::SwitchLine matches = Kit::switchLine(
        body, QStringLiteral("matchesCeilingSwitch"), QStringLiteral("Default limit matches ceiling"), true, new ReadinessSwitch,
        QStringLiteral("When on, new members without an individual assignment get the full ceiling."));
    m_matchesCeiling = matches.toggle;
    column->addWidget(matches.box);

    Kit::LabelledEdit base = Kit::labelledEdit(body, QStringLiteral("baseLimitField"),
                                             QStringLiteral("Default assigned limit (KES)"), QStringLiteral("50000"),
                                             QStringLiteral("Starter limit for members without a per-farmer row"));
    m_base = base.edit;
    m_baseBox = base.box;
    // Matches the switch, which starts on. The handler for toggled is connected only below and
    // never runs for the starting state, so the two starting values must be kept in step by hand.
    m_baseBox->setVisible(false);
    column->addWidget(base.box);
    // Turning the switch on overwrites the default limit with the ceiling. Turning it off only
    // reveals the field: with a ceiling of 60000 it appears holding 60000, ready to be lowered.
    connect(m_matchesCeiling, &QAbstractButton::toggled, this, [this](bool on) {
        m_baseBox->setVisible(!on);
        if (on)
            onMaxCreditChanged(m_ceiling->text());
    });

    Kit::LabelledEdit guarantee = Kit::labelledEdit(body, QStringLiteral("guaranteeField"),
                                                  QStringLiteral("Guarantee exposure limit (KES)"), QStringLiteral("500000"));
    m_guarantee = guarantee.edit;
    column->addWidget(guarantee.box);
    // The hints only choose an on-screen keyboard and refuse no text; the figures are checked when
    // createDraft reads them.
    for (QLineEdit *edit : {m_cap, m_ceiling, m_base, m_guarantee})
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return body;
}

// Builds the order of deductions, the approval routing and the payment defaults. The waterfall
// list is the only input here whose value is copied into a member, as its order has to survive a
// rebuild of the list.
QWidget *CreateCooperativePolicyScreen::buildApprovalsStep()
{
    auto *body = new QWidget;
    auto *column = Kit::column(body, {0, 0, 0, 0}, 16);
    QLabel *heading = Kit::text(QStringLiteral("Deduction waterfall (first to last)"),
                                {14, 600, AppTheme::Palette::slate900}, body, Kit::TextLook::plain);
    column->addWidget(heading);
    m_waterfallList = new QListWidget(body);
    m_waterfallList->setObjectName(QStringLiteral("waterfallList"));
    m_waterfallList->setDragDropMode(QAbstractItemView::InternalMove);
    m_waterfallList->setDefaultDropAction(Qt::MoveAction);
    m_waterfallList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Three steps: each entry is a card of its own, 8 px from the next.
    m_waterfallList->setFrameShape(QFrame::NoFrame);
    m_waterfallList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_waterfallList->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QListWidget { background: transparent; border: none; font-size: 14px; }"
        "QListWidget::item { background: white; border: 1px solid %slate200; border-radius: 12px; padding: 10px 8px;"
        " margin: 4px 0px; color: %slate900; }"
        "QListWidget::item:selected { background: %green50; border-color: %green300; color: %slate900; }")));
    // Filled before the model's signals are connected, so this first fill does not call settle.
    refreshWaterfallList();
    // A drag may reach the model as a move or as a removal and an insertion; the order is
    // read back once the list has settled.
    auto settle = [this] {
        // Items carry their code under Qt::UserRole, so the order is read from codes and not from
        // the visible labels.
        QStringList order;
        for (int i = 0; i < m_waterfallList->count(); ++i)
            order.append(m_waterfallList->item(i)->data(Qt::UserRole).toString());
        // A list caught halfway is ignored. With three steps, a copy inserted before its original
        // is removed makes four entries, 4 differs from 3, and m_waterfall keeps its last complete
        // order.
        if (order.size() == m_waterfall.size())
            m_waterfall = order;
    };
    // Queued, so settle runs from the event loop after the drop has finished and not in the middle
    // of the model's change.
    connect(m_waterfallList->model(), &QAbstractItemModel::rowsMoved, this, settle, Qt::QueuedConnection);
    connect(m_waterfallList->model(), &QAbstractItemModel::rowsInserted, this, settle, Qt::QueuedConnection);
    column->addWidget(m_waterfallList);

    Kit::LabelledCombo mode = Kit::labelledCombo(body, QStringLiteral("approvalModeField"),
                                               QStringLiteral("Input credit approvals"), inputCreditApprovalModeCodes(),
                                               [](const QString &c) { return inputCreditApprovalModeLabel(c); },
                                               QStringLiteral("cooperative_finance_only"));
    m_mode = mode.combo;
    column->addWidget(mode.box);
    Kit::LabelledEdit threshold = Kit::labelledEdit(body, QStringLiteral("thresholdField"),
                                                  QStringLiteral("Finance approval above (KES)"), QStringLiteral("25000"));
    m_threshold = threshold.edit;
    m_thresholdBox = threshold.box;
    // Hidden to match the starting mode cooperative_finance_only. The handler below is connected
    // after the combo box is filled, so it does not set this first state.
    m_thresholdBox->setVisible(false);
    column->addWidget(threshold.box);
    // The threshold counts only for threshold_split. Hiding the box keeps its text, so switching
    // away and back brings the earlier figure up again.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] {
        m_thresholdBox->setVisible(Kit::comboValue(m_mode) == QLatin1String("threshold_split"));
    });
    Kit::LabelledCombo method = Kit::labelledCombo(body, QStringLiteral("creditLimitMethodField"),
                                                 QStringLiteral("Credit limit method"), creditLimitMethodCodes(),
                                                 [](const QString &c) { return creditLimitMethodLabel(c); },
                                                 QStringLiteral("base_limit"));
    m_method = method.combo;
    column->addWidget(method.box);
    Kit::LabelledCombo channel = Kit::labelledCombo(body, QStringLiteral("paymentChannelField"),
                                                  QStringLiteral("Default payment channel"), paymentChannelCodes(),
                                                  [](const QString &c) { return paymentChannelLabel(c); },
                                                  QStringLiteral("mpesa"));
    m_channel = channel.combo;
    column->addWidget(channel.box);
    Kit::LabelledEdit cash = Kit::labelledEdit(body, QStringLiteral("offlineCashField"),
                                             QStringLiteral("Offline cash limit (KES)"), QStringLiteral("0"));
    m_cash = cash.edit;
    column->addWidget(cash.box);
    Kit::LabelledEdit sla = Kit::labelledEdit(body, QStringLiteral("disputeSlaField"), QStringLiteral("Dispute SLA (hours)"),
                                            QStringLiteral("72"));
    m_sla = sla.edit;
    column->addWidget(sla.box);
    for (QLineEdit *edit : {m_threshold, m_cash})
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Hours are whole numbers, so this field asks for a digits-only keyboard, while the money
    // fields above also allow separators.
    m_sla->setInputMethodHints(Qt::ImhDigitsOnly);
    return body;
}

// Returns only an empty column; its rows depend on the other steps and are made by refreshReview.
QWidget *CreateCooperativePolicyScreen::buildReviewStep()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("wizardReview"));
    m_reviewRows = Kit::column(body, {0, 0, 0, 0}, 0);
    return body;
}

// Rebuilds the visible list from m_waterfall, which is the order that counts. Once the signals are
// connected, a rebuild also queues settle, which then reads the same order back.
void CreateCooperativePolicyScreen::refreshWaterfallList()
{
    m_waterfallList->clear();
    for (const QString &code : std::as_const(m_waterfall)) {
        auto *item = new QListWidgetItem(ShellIcon::icon(QStringLiteral("drag_handle"), 18, QColor(AppTheme::Palette::slate400)),
                                         waterfallStepLabel(code), m_waterfallList);
        item->setData(Qt::UserRole, code);
        // Items can be dragged but are not drop targets, so a dragged step lands between two
        // others and cannot replace one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
    int rows = 0;
    // The list is made exactly as tall as its rows, because its own vertical scroll bar is off and
    // the panel around it does the scrolling. Three rows of 46 px without a frame give 3 * 46 + 0
    // = 138 px.
    for (int i = 0; i < m_waterfallList->count(); ++i)
        rows += m_waterfallList->sizeHintForRow(i);
    m_waterfallList->setFixedHeight(rows + 2 * m_waterfallList->frameWidth());
}

// Moves a step, where the target is an insertion point counted before the step is taken out. In A,
// B, C, moving 0 to 3 lowers the target to 2 and gives B, C, A; moving 2 to 0 gives C, A, B;
// moving 0 to 1 changes nothing.
void CreateCooperativePolicyScreen::moveWaterfallStep(int from, int to)
{
    // This also rejects every call on an empty order, so the upper bound of the clamp below is at
    // least 0.
    if (from < 0 || from >= m_waterfall.size())
        return;
    // Taking out an earlier entry shifts all later ones down by one, and the target has to shift
    // with them.
    if (from < to)
        --to;
    to = std::clamp(to, 0, int(m_waterfall.size()) - 1);
    const QString step = m_waterfall.takeAt(from);
    m_waterfall.insert(to, step);
    refreshWaterfallList();
}

// Copies the ceiling into the default limit as long as the switch is on; with it off, the user's
// own figure is left alone. The null test covers a call before the switch is built, since the
// ceiling field is made and connected first.
void CreateCooperativePolicyScreen::onMaxCreditChanged(const QString &text)
{
    if (!m_matchesCeiling || !m_matchesCeiling->isChecked())
        return;
    const QString trimmed = text.trimmed();
    // A cleared ceiling puts the starting value 50000 into the default limit instead of leaving it
    // blank.
    m_base->setText(trimmed.isEmpty() ? QStringLiteral("50000") : trimmed);
}

// The one place that changes m_step, keeping pages, segments and captions in line with it. It does
// not check the range: nextStep submits instead of passing step 3, and previousStep closes instead
// of going below 0.
void CreateCooperativePolicyScreen::showStep(int step)
{
    m_step = step;
    m_pages->slideTo(step);
    for (int i = 0; i < m_segments.size(); ++i) {
        // At step 1 this is true for segments 0 and 1 and false for 2 and 3.
        const bool on = i <= step;
        m_segments.at(i)->setProperty("filled", on);
        m_segments.at(i)->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 2px; }")
                                            .arg(QColor::fromRgba(on ? kWizardSegmentOn : kWizardSegmentOff).name()));
    }
    m_back->setText(step == 0 ? QStringLiteral("Cancel") : QStringLiteral("Back"));
    m_next->setCaption(step == 3 ? QStringLiteral("Create draft") : QStringLiteral("Continue"));
    // Filled on each arrival, so a value changed after going back shows up in the next review.
    if (step == 3)
        refreshReview();
}

// Throws away the old rows and reads the inputs afresh. The amounts are formatted straight from
// the typed text; whether they are acceptable is settled later in createDraft.
void CreateCooperativePolicyScreen::refreshReview()
{
    Kit::clearLayout(m_reviewRows);
    QWidget *body = m_reviewRows->parentWidget();
    const bool matches = m_matchesCeiling->isChecked();
    const QString ceilingText = m_ceiling->text();
    // With the switch on, the ceiling stands in for the default limit, in line with the
    // baseMatchesCeiling flag that createDraft sets.
    const QString baseText = matches ? ceilingText : m_base->text();
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Season"), m_season->text().trimmed()},
        {QStringLiteral("Settlement schedule"), settlementScheduleLabel(Kit::comboValue(m_schedule))},
        {QStringLiteral("Deduction cap"), m_cap->text().trimmed() + QStringLiteral("%")},
        {QStringLiteral("Policy ceiling / farmer"), formatPolicyKes(ceilingText)},
        {QStringLiteral("Default assigned limit"), formatPolicyKes(baseText)},
        {QStringLiteral("Guarantee limit"), formatPolicyKes(m_guarantee->text())},
        {QStringLiteral("Deduction waterfall"), waterfallOrderLabel(QVariant(m_waterfall))},
        {QStringLiteral("Input credit approvals"), inputCreditApprovalModeLabel(Kit::comboValue(m_mode))},
        {QStringLiteral("Limit method"), creditLimitMethodLabel(Kit::comboValue(m_method))},
        {QStringLiteral("Payment channel"), paymentChannelLabel(Kit::comboValue(m_channel))},
    };
    for (const auto &[name, value] : rows)
        m_reviewRows->addWidget(wizardReviewRow(name, value, body));
}

// Moves on by one step if the current one passes its check. Step 1 has no check here, because its
// figures are read together with the others in createDraft. On the last step it starts the
// submission instead.
void CreateCooperativePolicyScreen::nextStep()
{
    if (m_submitting)
        return;
    // The text is trimmed first, so spaces alone count as empty. Later steps are reached only
    // through this check, so the season has been filled in by the time the draft is built.
    if (m_step == 0 && m_season->text().trimmed().isEmpty()) {
        Kit::colouredNotice(this, QStringLiteral("Enter a season label (e.g. 2026)."), AppTheme::Palette::gray800);
        return;
    }
    if (m_step == 2 && Kit::comboValue(m_mode) == QLatin1String("threshold_split")) {
        // Text that cannot be parsed falls back to a default Money and goes through the same test,
        // so one message serves both cases. An entry of "0" is refused because it is not positive.
        const Money threshold = Money::parse(m_threshold->text()).value_or(Money());
        if (!threshold.isPositive()) {
            Kit::colouredNotice(this, QStringLiteral("Enter a finance threshold above zero for split approvals."), AppTheme::Palette::gray800);
            return;
        }
    }
    if (m_step == 3) {
        createDraft();
        return;
    }
    showStep(m_step + 1);
}

// Goes back one step, or leaves the wizard from the first one. That close passes no true result,
// so the workspace screen does not reload.
void CreateCooperativePolicyScreen::previousStep()
{
    if (m_submitting)
        return;
    if (m_step == 0) {
        PageFlow::close(this);
        return;
    }
    showStep(m_step - 1);
}

// Marks the input that was refused and clears the marks of the others. createDraft calls it on
// each attempt, so a field corrected since the last one loses its mark.
void CreateCooperativePolicyScreen::markRefusedField(PolicyDraftField field)
{
    // Indexed by the number of the PolicyDraftField, so the order must follow that enum. Slot 0
    // holds no input, and a field with that number only clears the marks.
    QLineEdit *const byField[] = {nullptr, m_cap, m_ceiling, m_base, m_guarantee, m_threshold, m_cash, m_sla};
    for (QLineEdit *edit : byField)
        if (edit)
            AppTheme::setError(edit, false);
    QLineEdit *refused = byField[int(field)];
    if (!refused)
        return;
    AppTheme::setError(refused, true);
    // The review stays; the field is marked for when the user goes back to its step.
}

// Sets the flag and both buttons together. nextStep and previousStep test the flag too, so a
// second submission cannot start from them while one is under way.
void CreateCooperativePolicyScreen::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_back->setEnabled(!submitting);
    m_next->setEnabled(!submitting);
    m_next->setBusy(submitting);
}

// Reads the figures, builds the draft, sends it and closes the page on success. A refusal or a
// failed call leaves the wizard open with its entries intact, so the user can correct them and try
// again.
QCoro::Task<> CreateCooperativePolicyScreen::createDraft()
{
    QPointer<CreateCooperativePolicyScreen> self(this);
    // The inputs are matched by position and all have the same type, so a swapped pair would
    // compile and put a figure under the wrong name.
    PolicyDraftTexts texts = policyDraftTexts({m_cap, m_ceiling, m_base, m_guarantee, m_threshold, m_cash, m_sla});
    texts.baseMatchesCeiling = m_matchesCeiling->isChecked();
    const PolicyDraftFiguresReading reading = readPolicyDraftFigures(texts);
    markRefusedField(reading.field);
    // Refused figures end here, before setSubmitting, so the buttons stay usable and nothing is
    // sent.
    if (!reading.figures) {
        Kit::colouredNotice(this, reading.refusal, AppTheme::Color::dangerText);
        co_return;
    }
    setSubmitting(true);

    // The combo boxes are passed by position as well: schedule, approval mode, limit method,
    // payment channel.
    CooperativePolicyDraft draft = policyDraftOf(*reading.figures, {m_schedule, m_mode, m_method, m_channel}, m_waterfall);
    draft.season = m_season->text().trimmed();

    // The lambda refers to draft in this coroutine's frame, which lasts until the call has
    // finished even if the page is closed meanwhile.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await CooperativePolicyService::createCooperativePolicyDraft(draft);
    });
    // Has to come before any use of the page, which may have been destroyed during the wait; the
    // outcome is then dropped without a notice.
    if (!self)
        co_return;
    if (failure) {
        Kit::colouredNotice(this, FinanceErrors::errorText(failure), AppTheme::Color::dangerText);
        setSubmitting(false);
        co_return;
    }
    setSubmitting(false);
    Kit::colouredNotice(this, QStringLiteral("Policy draft created."), AppTheme::Color::successText);
    // The boolean true is what openCreate in the workspace screen tests for before it reloads and
    // selects the drafts tab. Closing comes last, so nothing on the page is touched afterwards.
    PageFlow::close(this, QVariant(true));
}
