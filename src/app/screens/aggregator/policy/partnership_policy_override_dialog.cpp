/*
 * Builds the override form, keeps its choices in members and turns them into a result map when
 * they pass the checks. The constructor first works out the bounds (allowed categories and the
 * credit ceiling), then the starting values, then the widgets that show them. Categories and
 * remittance live in members that the setters keep in step with the picker and chips, while the
 * cap and the return window are read from their text fields only in submit(). A refused submit()
 * leaves one message, which the next edit of a field or click on a chip clears.
 */
#include "screens/aggregator/policy/partnership_policy_override_dialog.h"

#include "domain/agrovet_category_utils.h"
#include "screens/aggregator/policy/policy_page_parts.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/agrovet/agrovet_category_picker.h"
#include "widgets/kit/kit.h"
#include "widgets/policy_status_chip.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Kept as a constant because submit() sets this text and setValidation() compares against it to
// decide whether the picker also shows the error. Two separate literals could drift apart and
// silently stop that.
const QString kOverrideNoCategory = QStringLiteral("Select at least one product category.");
// The codes that are stored and sent, in the order the chips appear. The constructor also uses the
// list to decide whether a stored frequency is acceptable.
const QStringList &overrideFrequencies()
{
    static const QStringList list{QStringLiteral("weekly"), QStringLiteral("monthly"), QStringLiteral("seasonal")};
    return list;
}

QString overrideFrequencyLabel(const QString &code)
{
    if (code == QLatin1String("weekly"))
        return QStringLiteral("Weekly");
    if (code == QLatin1String("monthly"))
        return QStringLiteral("Monthly");
    // Any code other than the two above is labelled as seasonal, so a code added to
    // overrideFrequencies() needs its own branch here.
    return QStringLiteral("Seasonal");
}

ResponsiveModalOptions overrideModalOptions()
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Edit store override");
    options.titleIcon = QStringLiteral("tune");
    options.desktopMaxWidth = 560;
    return options;
}

} // namespace

// The bounds must be settled before the widgets are built, since the picker, the help text and the
// maximum line all show them.
PartnershipPolicyOverrideDialog::PartnershipPolicyOverrideDialog(QVariantMap policyOverride, QVariantMap partnership,
                                                                 std::optional<Money> partnershipCap, QString policyLabel,
                                                                 std::optional<Money> policyCap, QWidget *parent)
    : QWidget(parent)
    , m_override(std::move(policyOverride))
    , m_partnership(std::move(partnership))
{
    setObjectName(QStringLiteral("partnershipPolicyOverrideDialog"));
    // The partnership's own categories are the outer limit: they filter the stored selection below
    // and are what the picker is given to offer.
    m_allowed = AgrovetCategoryUtils::categoriesForPartnership(m_partnership.value(QStringLiteral("eligible_categories")));
    std::optional<Money> storeCap = partnershipCap;
    // A caller that passes no partnership cap still gets one if the partnership row holds a
    // readable figure.
    if (!storeCap)
        storeCap = Money::parse(policyValueText(m_partnership.value(QStringLiteral("max_credit_per_farmer"))));
    // The lower cap wins when both are known: 40000 for the partnership and 60000 for the policy
    // give a ceiling of 40000. With one known, that one applies; with neither, m_creditCap stays
    // empty and submit() skips the ceiling check.
    if (storeCap && policyCap)
        m_creditCap = std::min(*storeCap, *policyCap);
    else if (storeCap)
        m_creditCap = storeCap;
    else
        m_creditCap = policyCap;

    for (const QString &category :
         AgrovetCategoryUtils::canonicalizeSelection(m_override.value(QStringLiteral("eligible_categories")))) {
        // A stored category that the partnership does not allow is dropped here, so saving writes
        // back the narrower set. With A and B stored and B and C allowed, only B starts selected.
        if (m_allowed.contains(category))
            m_selectedCategories.insert(category);
    }
    const QVariant cap = m_override.value(QStringLiteral("max_credit_per_farmer"));
    // These are only starting texts for the fields. Whatever ends up in them is parsed and checked
    // again in submit().
    const QString capText = policyValuePresent(cap) ? policyValueText(cap) : QStringLiteral("50000");
    const QVariant days = m_override.value(QStringLiteral("return_window_days"));
    const QString daysText = policyValuePresent(days) ? policyValueText(days) : QStringLiteral("14");
    const QString stored = policyValueText(m_override.value(QStringLiteral("remittance_frequency")));
    // An empty or unknown stored code becomes "seasonal", so that one of the chips always matches
    // the starting value.
    m_remittance = overrideFrequencies().contains(stored) ? stored : QStringLiteral("seasonal");
    QString status = policyValueText(m_override.value(QStringLiteral("status")));
    // A row without a status is shown as a draft, the same rule the override cards follow.
    if (status.isEmpty())
        status = QStringLiteral("draft");

    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("overrideContent"));
    auto *column = Kit::column(content, {24, 4, 24, 12}, 14);
    m_validationBox = Kit::errorBox(content);
    column->addWidget(m_validationBox);
    column->addWidget(Kit::text(
        QStringLiteral("Narrow this store’s credit rules below the cooperative season policy. You can only choose "
                       "categories already approved for the partnership."),
        {14, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain));

    QFrame *summary = Kit::card(content, QStringLiteral("overrideSummary"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    summary->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#overrideSummary { background: %slate50; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *summaryColumn = Kit::column(summary, {14, 10, 14, 10}, 6);
    QString storeName = policyValueText(m_partnership.value(QStringLiteral("agrovets")).toMap().value(QStringLiteral("name")));
    if (storeName.isEmpty())
        storeName = QStringLiteral("Partner store");
    summaryColumn->addWidget(Kit::text(storeName, {15, 700, AppTheme::Palette::slate900}, summary, Kit::TextLook::plain));
    auto *policyRow = new QHBoxLayout;
    QLabel *policy = Kit::text(policyLabel, {13, 500, AppTheme::Palette::slate600}, summary, Kit::TextLook::plain);
    policy->setObjectName(QStringLiteral("overridePolicyLabel"));
    policyRow->addWidget(policy, 1);
    policyRow->addWidget(policyStatusChip(status, summary));
    summaryColumn->addLayout(policyRow);
    // With no known ceiling the line is left out, and the cap's help text further down falls back
    // to general wording.
    if (m_creditCap) {
        QLabel *maxLine = Kit::text(QStringLiteral("Maximum allowed cap: ") + formatPolicyKes(*m_creditCap),
                                    {13, 600, AppTheme::Palette::green700}, summary, Kit::TextLook::plain);
        maxLine->setObjectName(QStringLiteral("overrideMaxCap"));
        summaryColumn->addWidget(maxLine);
    }
    column->addWidget(summary);

    m_picker = AgrovetCategoryPicker::forDialog(this, m_selectedCategories, m_allowed, content);
    column->addWidget(m_picker);

    const QString capHelp = m_creditCap ? QStringLiteral("Cannot exceed ") + formatPolicyKes(*m_creditCap) + QLatin1Char('.')
                                        : QStringLiteral("Must stay at or below the partnership and season policy limits.");
    Kit::LabelledEdit capField = Kit::labelledEdit(content, QStringLiteral("overrideMaxCreditField"),
                                                 QStringLiteral("Max credit per farmer"), capText, capHelp,
                                                 QStringLiteral("KES "));
    m_maxCredit = capField.edit;
    m_maxCredit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for typing but not for setText(), so only a change by the user takes the
    // message away.
    connect(m_maxCredit, &QLineEdit::textEdited, this, [this] { clearValidationError(); });
    column->addWidget(capField.box);

    column->addWidget(Kit::text(QStringLiteral("Remittance frequency"), {13, 600, AppTheme::Palette::slate700}, content, Kit::TextLook::plain));
    column->addWidget(Kit::text(QStringLiteral("How often the store remits collected credit deductions to the cooperative."),
                                {12, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain));
    auto *chips = Kit::row(nullptr, 8);
    // The chips are separate checkable buttons with no button group. setRemittance() is what keeps
    // exactly one checked, finding each chip by the code in its "frequency" property.
    for (const QString &code : overrideFrequencies()) {
        auto *chip = new QPushButton(overrideFrequencyLabel(code), content);
        chip->setObjectName(QStringLiteral("remittanceChip"));
        chip->setProperty("frequency", code);
        chip->setCheckable(true);
        chip->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { min-height: 34px; padding: 0 16px; border-radius: 17px; font-size: 13px; font-weight: 600;"
            " background: %slate50; color: %slate700; border: 1px solid %slate200; }"
            "QPushButton:checked { background: %green100; color: %green700; border: 1px solid %green300; }")));
        // Clicking a checkable button toggles it, so a click on the chosen chip would uncheck it.
        // setRemittance() checks it again, which means a frequency cannot be deselected.
        connect(chip, &QPushButton::clicked, this, [this, code] {
            setRemittance(code);
            clearValidationError();
        });
        chips->addWidget(chip);
        m_remittanceChips.append(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    // Has to come after the loop, because it marks the starting chip by walking m_remittanceChips.
    setRemittance(m_remittance);

    Kit::LabelledEdit daysField = Kit::labelledEdit(content, QStringLiteral("overrideReturnDaysField"),
                                                  QStringLiteral("Return window"), daysText,
                                                  QStringLiteral("Days a farmer has to return unused inputs bought on credit."),
                                                  QString(), QStringLiteral("days"));
    m_returnDays = daysField.edit;
    m_returnDays->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_returnDays, &QLineEdit::textEdited, this, [this] { clearValidationError(); });
    column->addWidget(daysField.box);
    column->addStretch(1);
    // The scroller takes all spare height and the buttons are added to the outer column after it,
    // so they stay in view while the fields scroll.
    outer->addWidget(Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport")), 1);

    QHBoxLayout *buttons = policyFormButtons(this, QStringLiteral("overrideCancelButton"));
    auto *save = new QPushButton(QStringLiteral("Save draft"), this);
    save->setObjectName(QStringLiteral("overrideSaveButton"));
    connect(save, &QPushButton::clicked, this, [this] {
        // The signal goes out only with a checked result. After a refusal nothing is emitted, and
        // the form keeps its input and shows the reason.
        if (const std::optional<QVariantMap> result = submit())
            Q_EMIT submitted(*result);
    });
    buttons->addWidget(save);
    outer->addLayout(buttons);
}

// Replaces the whole selection in both places: the member that submit() reads and the picker that
// shows it. The set is taken as given, without filtering it against m_allowed.
void PartnershipPolicyOverrideDialog::setSelectedCategories(const QSet<QString> &categories)
{
    m_selectedCategories = categories;
    m_picker->setSelected(categories);
}

// Stores the code as given and checks the matching chip. A code outside overrideFrequencies()
// would leave every chip unchecked and still be returned by submit().
void PartnershipPolicyOverrideDialog::setRemittance(const QString &frequency)
{
    m_remittance = frequency;
    for (QPushButton *chip : std::as_const(m_remittanceChips))
        chip->setChecked(chip->property("frequency").toString() == frequency);
}

// Drives both error displays from one value. The box shows any message, while the picker gets only
// the one about categories; every other message, or none, clears the picker's error.
void PartnershipPolicyOverrideDialog::setValidation(const std::optional<QString> &message)
{
    m_validation = message;
    Kit::setErrorBoxText(m_validationBox, message);
    m_picker->setErrorText(message == kOverrideNoCategory ? message : std::nullopt);
}

void PartnershipPolicyOverrideDialog::clearValidationError()
{
    // Runs on each keystroke, so the error widgets are touched only when a message is showing.
    if (m_validation)
        setValidation(std::nullopt);
}

// Checks in a fixed order (categories, cap, ceiling, days) and stops at the first failure, so the
// user sees one message at a time. It only reads the form, and the caller decides what to do with
// the map.
std::optional<QVariantMap> PartnershipPolicyOverrideDialog::submit()
{
    QStringList categories(m_selectedCategories.begin(), m_selectedCategories.end());
    // A QSet has no defined order, so sorting makes the same selection always give the same list.
    std::sort(categories.begin(), categories.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    const std::optional<Money> cap = Money::parse(m_maxCredit->text().trimmed());
    const std::optional<qint64> days = parseWholeNumber(m_returnDays->text().trimmed());
    if (categories.isEmpty()) {
        setValidation(kOverrideNoCategory);
        return std::nullopt;
    }
    // Text that does not parse and a negative amount get the same message. Zero is accepted.
    if (!cap || cap->isNegative()) {
        setValidation(QStringLiteral("Enter a valid non-negative credit limit."));
        return std::nullopt;
    }
    // The ceiling itself is allowed: with 40000, an entry of 40000 passes and 40001 is refused.
    if (m_creditCap && *cap > *m_creditCap) {
        setValidation(QStringLiteral("Credit cap cannot exceed ") + formatPolicyKes(*m_creditCap) + QLatin1Char('.'));
        return std::nullopt;
    }
    // Zero days passes, while an empty field or text that is not a whole number is refused.
    if (!days || *days < 0) {
        setValidation(QStringLiteral("Enter a valid return window in days."));
        return std::nullopt;
    }
    QVariantMap result;
    result.insert(QStringLiteral("categories"), categories);
    result.insert(QStringLiteral("maxCredit"), QVariant::fromValue(*cap));
    result.insert(QStringLiteral("remittanceFrequency"), m_remittance);
    result.insert(QStringLiteral("returnWindowDays"), *days);
    return result;
}

// The maps, caps and label are taken by value because a coroutine outlives the call expression
// that started it; references to a caller's temporaries would dangle once it suspends.
QCoro::Task<std::optional<QVariantMap>> showPartnershipPolicyOverrideDialog(QWidget *context, QVariantMap policyOverride,
                                                                            QVariantMap partnership,
                                                                            std::optional<Money> partnershipCap,
                                                                            QString policyLabel,
                                                                            std::optional<Money> policyCap)
{
    // The factory captures copies and is itself a local of the coroutine, so it stays usable for
    // as long as the modal is awaited.
    std::function<PartnershipPolicyOverrideDialog *()> make = [policyOverride, partnership, partnershipCap, policyLabel, policyCap] {
        return new PartnershipPolicyOverrideDialog(policyOverride, partnership, partnershipCap, policyLabel, policyCap);
    };
    co_return co_await showPolicyFormModal(context, overrideModalOptions(), make);
}
