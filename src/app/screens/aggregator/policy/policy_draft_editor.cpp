/*
 * Lets the user edit a season policy draft and gives the edited values back as a
 * CooperativePolicyDraft. The form fills its fields from the policy record, with a default for
 * each absent value, and keeps the waterfall order in m_waterfall while the other values stay in
 * their widgets. On saving, submit() collects the texts with policyDraftTexts(), has them read as
 * figures, and joins those with the combo choices in policyDraftOf(). showPolicyDraftEditor() runs
 * the form in a modal and hands the draft to the waiting coroutine through shared state.
 */
#include "screens/aggregator/policy/policy_draft_editor.h"

#include "screens/aggregator/policy/policy_page_parts.h"
#include "services/finance/policy_draft_figures.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

// A column value as the text a field starts with; `fallback` when absent.
QString editorFieldText(const SeasonPolicyRecord &policy, const char *column, const QString &fallback)
{
    // Presence is tested on the raw value, before it becomes text, so the fallback stands in only
    // for a value that policyValuePresent rejects.
    const QVariant value = policy.value(QLatin1String(column));
    return policyValuePresent(value) ? policyValueText(value) : fallback;
}

// Takes 88 percent of the window's width but at least 480. A window 1000 wide gives 880, one 500
// wide gives 480 instead of 440, and without a context the assumed 800 gives 704.
ResponsiveModalOptions editorModalOptions(QWidget *context)
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Edit policy draft");
    options.titleIcon = QStringLiteral("edit");
    const int windowWidth = context ? context->window()->width() : 800;
    options.desktopMaxWidth = qMax(480, int(windowWidth * 0.88));
    return options;
}

} // namespace

// The waterfall order is parsed in the initializer list because renderWaterfall(), called in the
// body, builds its rows from it.
PolicyDraftEditorForm::PolicyDraftEditorForm(const SeasonPolicyRecord &policy, QWidget *parent)
    : QWidget(parent)
    , m_waterfall(parsePolicyWaterfallOrder(policy.value(QStringLiteral("waterfall_order"))))
{
    setObjectName(QStringLiteral("policyDraftEditor"));
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("policyDraftEditorContent"));
    auto *column = Kit::column(content, {24, 4, 24, 16}, 14);
    // Each field goes under the one before it.
    const auto addText = [content, column](const QString &name, const QString &label, const QString &text,
                                           const QString &help = QString()) {
        Kit::LabelledEdit field = Kit::labelledEdit(content, name, label, text, help);
        column->addWidget(field.box);
        return field;
    };
    // The codes are what the form stores and returns; labelOf only supplies the text shown for
    // each. Kit::comboValue later reads the chosen code back.
    const auto addChoice = [content, column](const QString &name, const QString &label, const QStringList &codes,
                                             const std::function<QString(const QString &)> &labelOf, const QString &current) {
        Kit::LabelledCombo choice = Kit::labelledCombo(content, name, label, codes, labelOf, current);
        column->addWidget(choice.box);
        return choice.combo;
    };

    m_schedule = addChoice(QStringLiteral("editorScheduleField"), QStringLiteral("Settlement schedule"), settlementScheduleCodes(),
                           [](const QString &c) { return settlementScheduleLabel(c); },
                           editorFieldText(policy, "settlement_schedule", QStringLiteral("seasonal_payroll")));
    m_cap = addText(QStringLiteral("editorCapField"), QStringLiteral("Deduction cap %"),
                    editorFieldText(policy, "deduction_cap_percentage", QStringLiteral("70")))
                .edit;
    // Kept in a variable because the default assigned limit below falls back to it.
    const QString ceilingText = editorFieldText(policy, "max_credit_per_farmer", QStringLiteral("50000"));
    m_ceiling = addText(QStringLiteral("editorCeilingField"), QStringLiteral("Policy ceiling per farmer (KES)"), ceilingText,
                        QStringLiteral("Hard maximum for the season"))
                    .edit;
    const QVariant baseValue = policy.value(QStringLiteral("new_member_base_limit"));
    // Without a base limit of its own, the record's ceiling is used. A ceiling of 40000 and no
    // base starts both fields at 40000; with neither present, both start at 50000.
    const QString baseText = policyValuePresent(baseValue) ? policyValueText(baseValue) : ceilingText;
    m_base = addText(QStringLiteral("editorBaseField"), QStringLiteral("Default assigned limit (KES)"), baseText,
                     QStringLiteral("For members without an individual facility assignment"))
                 .edit;
    m_method = addChoice(QStringLiteral("editorMethodField"), QStringLiteral("Credit limit method"), creditLimitMethodCodes(),
                         [](const QString &c) { return creditLimitMethodLabel(c); },
                         editorFieldText(policy, "credit_limit_method", QStringLiteral("base_limit")));
    m_guarantee = addText(QStringLiteral("editorGuaranteeField"), QStringLiteral("Guarantee exposure limit (KES)"),
                          editorFieldText(policy, "guarantee_exposure_limit", QStringLiteral("500000")))
                      .edit;
    m_mode = addChoice(QStringLiteral("editorModeField"), QStringLiteral("Input credit approvals (default)"),
                       inputCreditApprovalModeCodes(), [](const QString &c) { return inputCreditApprovalModeLabel(c); },
                       editorFieldText(policy, "input_credit_approval_mode", QStringLiteral("cooperative_finance_only")));
    // Both parts are needed later: the edit for its text in submit(), and the box so that the
    // field can be hidden as a whole.
    const Kit::LabelledEdit threshold = addText(QStringLiteral("editorThresholdField"), QStringLiteral("Finance approval above (KES)"),
                                              editorFieldText(policy, "input_credit_finance_threshold_kes", QStringLiteral("25000")));
    m_threshold = threshold.edit;
    m_thresholdBox = threshold.box;
    // Hiding the box does not clear the edit. submit() reads the threshold text in every mode, so
    // a hidden figure still goes into the reading.
    auto followMode = [this] {
        m_thresholdBox->setVisible(Kit::comboValue(m_mode) == QLatin1String("threshold_split"));
    };
    // currentIndexChanged also fires for changes made in code, so the threshold follows those as
    // well. The combo already has its starting value by now, hence the direct call that sets the
    // first visibility.
    connect(m_mode, &QComboBox::currentIndexChanged, this, followMode);
    followMode();

    column->addWidget(Kit::text(QStringLiteral("Deduction waterfall (first to last)"),
                                {13, 600, AppTheme::Palette::slate900}, content, Kit::TextLook::plain));
    // The rows get a box and layout of their own, so renderWaterfall() can clear them without
    // touching the other fields.
    auto *waterfallBox = new QWidget(content);
    m_waterfallRows = Kit::column(waterfallBox, {0, 0, 0, 0}, 8);
    column->addWidget(waterfallBox);
    renderWaterfall();

    m_channel = addChoice(QStringLiteral("editorChannelField"), QStringLiteral("Default payment channel"), paymentChannelCodes(),
                          [](const QString &c) { return paymentChannelLabel(c); },
                          editorFieldText(policy, "default_payment_channel", QStringLiteral("mpesa")));
    m_cash = addText(QStringLiteral("editorCashField"), QStringLiteral("Offline cash limit (KES)"),
                     editorFieldText(policy, "offline_cash_limit", QStringLiteral("0")))
                 .edit;
    m_sla = addText(QStringLiteral("editorSlaField"), QStringLiteral("Dispute SLA (hours)"),
                    editorFieldText(policy, "dispute_sla_hours", QStringLiteral("72")))
                .edit;
    // The hint only suggests a keyboard to input methods. It does not restrict what can be typed,
    // so submit() must still deal with text that is not a number.
    for (QLineEdit *edit : {m_cap, m_ceiling, m_base, m_guarantee, m_threshold, m_cash, m_sla})
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addStretch(1);
    m_scroller = Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport"));
    outer->addWidget(m_scroller, 1);

    QHBoxLayout *buttons = policyFormButtons(this, QStringLiteral("editorCancelButton"));
    auto *save = new QPushButton(QStringLiteral("Save draft"), this);
    save->setObjectName(QStringLiteral("editorSaveButton"));
    // The click only announces saved; the form neither reads its fields nor closes itself. The
    // handler in showPolicyDraftEditor() calls submit() and decides what follows.
    connect(save, &QPushButton::clicked, this, &PolicyDraftEditorForm::saved);
    buttons->addWidget(save);
    outer->addLayout(buttons);
}

// Clears the rows and builds one for each entry of m_waterfall, in order. Positions count from 0
// in the list and from 1 in what is shown and in the object names: position 0 is labelled "1." and
// its combo is "waterfallStep1".
void PolicyDraftEditorForm::renderWaterfall()
{
    Kit::clearLayout(m_waterfallRows);
    QWidget *box = m_waterfallRows->parentWidget();
    for (int position = 0; position < m_waterfall.size(); ++position) {
        auto *row = Kit::row(nullptr, 10);
        QLabel *number = Kit::text(QString::number(position + 1) + QLatin1Char('.'),
                                   {13, 600, AppTheme::Palette::slate500}, box, Kit::TextLook::plain);
        number->setFixedWidth(22);
        row->addWidget(number);
        auto *combo = new QComboBox(box);
        combo->setObjectName(QStringLiteral("waterfallStep%1").arg(position + 1));
        combo->setAccessibleName(QStringLiteral("Step %1").arg(position + 1));
        combo->setToolTip(QStringLiteral("Step %1").arg(position + 1));
        combo->setStyleSheet(QStringLiteral("QComboBox { padding: 6px 12px; font-size: 14px; }"));
        for (const QString &code : waterfallStepCodes())
            combo->addItem(waterfallStepLabel(code), code);
        // A step whose code is not among the offered ones leaves the combo blank. The code itself
        // stays in m_waterfall and is returned by submit() unless the user picks another for that
        // row.
        const int current = combo->findData(m_waterfall.at(position));
        if (current >= 0)
            combo->setCurrentIndex(current);
        else
            combo->setCurrentIndex(-1);
        // Connected to activated, so the indexes set above do not count as choices. The position
        // is captured by value and matches its list entry as long as the list keeps its length,
        // which chooseWaterfallStep() does.
        connect(combo, &QComboBox::activated, this, [this, position, combo](int index) {
            if (index >= 0)
                chooseWaterfallStep(position, combo->itemData(index).toString());
        });
        row->addWidget(combo, 1);
        m_waterfallRows->addLayout(row);
    }
}

// Replaces the entry at one position and leaves the rest in place. A position outside the list is
// ignored. The rows are not rebuilt, because the combo that made the choice already shows it.
void PolicyDraftEditorForm::chooseWaterfallStep(int position, const QString &step)
{
    if (position < 0 || position >= m_waterfall.size())
        return;
    m_waterfall[position] = step;
}

std::optional<CooperativePolicyDraft> PolicyDraftEditorForm::submit()
{
    // The edits are passed by position and share one type, so two swapped entries would still
    // compile and put a figure in the wrong field. Keep this order in step with the members of
    // PolicyDraftEdits.
    PolicyDraftTexts texts = policyDraftTexts({m_cap, m_ceiling, m_base, m_guarantee, m_threshold, m_cash, m_sla});
    // An edited draft has no lower bound on its default assigned limit: the backend judges it.
    texts.newDraft = false;
    // The editor refuses nothing: a figure that does not read goes out as its default.
    const PolicyDraftFiguresReading reading = readPolicyDraftFigures(texts);
    // Without figures no draft is built. The saved handler then returns early and the modal stays
    // open.
    if (!reading.figures)
        return std::nullopt;
    // The choices are positional too, with the approval mode ahead of the limit method, although
    // the form shows the method first.
    return policyDraftOf(*reading.figures, {m_schedule, m_mode, m_method, m_channel}, m_waterfall);
}

// Copies the texts as typed, without trimming or checking them; that is left to the reading step.
// Every edit is dereferenced, so none may be null. newDraft is not set here, which is why submit()
// sets it afterwards.
PolicyDraftTexts policyDraftTexts(const PolicyDraftEdits &edits)
{
    PolicyDraftTexts texts;
    texts.deductionCap = edits.deductionCap->text();
    texts.ceiling = edits.ceiling->text();
    texts.base = edits.base->text();
    texts.guarantee = edits.guarantee->text();
    texts.financeThreshold = edits.financeThreshold->text();
    texts.offlineCashLimit = edits.offlineCashLimit->text();
    texts.disputeSlaHours = edits.disputeSlaHours->text();
    return texts;
}

// Joins three sources: figures already read from text, codes taken from the combos at the moment
// of the call, and the waterfall order as given. It checks nothing itself, so the figures must
// have passed the reading step and the combos must still exist.
CooperativePolicyDraft policyDraftOf(const PolicyDraftFigures &figures, const PolicyDraftChoices &choices,
                                     const QStringList &waterfall)
{
    CooperativePolicyDraft draft;
    draft.settlementSchedule = Kit::comboValue(choices.schedule);
    draft.deductionCapPercentage = figures.deductionCap;
    draft.maxCreditPerFarmer = figures.ceiling;
    draft.guaranteeExposureLimit = figures.guarantee;
    draft.newMemberBaseLimit = figures.base;
    draft.waterfallOrder = waterfall;
    draft.inputCreditApprovalMode = Kit::comboValue(choices.approvalMode);
    draft.inputCreditFinanceThresholdKes = figures.financeThreshold;
    draft.creditLimitMethod = Kit::comboValue(choices.limitMethod);
    draft.defaultPaymentChannel = Kit::comboValue(choices.paymentChannel);
    draft.offlineCashLimit = figures.offlineCashLimit;
    draft.disputeSlaHours = figures.disputeSlaHours;
    return draft;
}

// The modal's closing value is a plain yes or no, so the draft travels separately in outcome. The
// body builder, the saved handler and this coroutine share ownership of it, which keeps it alive
// whichever of them goes first.
QCoro::Task<std::optional<CooperativePolicyDraft>> showPolicyDraftEditor(QWidget *context, SeasonPolicyRecord policy)
{
    auto outcome = std::make_shared<std::optional<CooperativePolicyDraft>>();
    const ResponsiveModalOptions options = editorModalOptions(context);
    ResponsiveModal::BodyBuilder body = [policy, outcome](ResponsiveModal *modal) -> QWidget * {
        auto *form = new PolicyDraftEditorForm(policy);
        // The form's handlers may run when the modal is already gone. The QPointer turns null in
        // that case, and each handler tests it before closing.
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(form, &PolicyDraftEditorForm::cancelled, form, [guard] {
            if (guard)
                guard->closeWith(QVariant(false));
        });
        // The form is also the connection's context object, so the connection ends with it and the
        // captured pointer is not used after the form is destroyed.
        QObject::connect(form, &PolicyDraftEditorForm::saved, form, [guard, form, outcome] {
            std::optional<CooperativePolicyDraft> draft = form->submit();
            if (!draft || !guard)
                return;
            *outcome = std::move(draft);
            // The draft has to be stored before this call, because closing lets the waiting
            // coroutine go on and read outcome.
            guard->closeWith(QVariant(true));
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // No closing value and a value of false, which is what the cancelled handler sends, both count
    // as not saved. Only the saved handler closes with true, and by then outcome holds a draft.
    if (!closed || !closed->toBool())
        co_return std::nullopt;
    std::optional<CooperativePolicyDraft> result = *outcome;
    co_return result;
}
