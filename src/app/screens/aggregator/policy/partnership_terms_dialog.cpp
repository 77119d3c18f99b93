/*
 * Builds the form for linking a store or editing an existing partnership's terms, and turns its
 * fields into one result map. The constructor settles the starting values first, then creates
 * widgets from them. The store, categories and approval mode live in members, while the credit
 * cap, threshold and notes stay in their edit fields until submit() reads them. Changes to the
 * mode pass through setApprovalMode() and renderMode(), so the member, the combo and the visible
 * fields move together. Failed checks pass through setValidation(), and only a submit() that gives
 * a map makes the form emit submitted().
 */
#include "screens/aggregator/policy/partnership_terms_dialog.h"

#include "domain/agrovet_category_utils.h"
#include "screens/aggregator/policy/policy_page_parts.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/money.h"
#include "widgets/agrovet/agrovet_category_picker.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// A shared constant because setValidation() compares messages with it to decide whether the
// category picker shows the error too. A second copy of the wording could drift and break that
// match.
const QString kTermsNoCategory = QStringLiteral("Select at least one product category.");

// Takes a plain char key so that callers can pass a literal. Every column read as text here goes
// through policyValueText, which keeps ids comparable between store rows, the combo's item data
// and m_storeId.
QString termsText(const QVariantMap &row, const char *key)
{
    return policyValueText(row.value(QLatin1String(key)));
}

// A box under `column` of `caption` over what the caller adds to the returned column.
QVBoxLayout *termsCaptionedColumn(QVBoxLayout *column, QWidget *content, const QString &caption)
{
    // The returned layout belongs to this box, so callers get the box back with parentWidget() and
    // use it as the parent of the field they add.
    auto *box = new QWidget(content);
    auto *boxColumn = Kit::column(box, {0, 0, 0, 0}, 6);
    boxColumn->addWidget(Kit::text(caption, {13, 600, AppTheme::Palette::slate700}, box, Kit::TextLook::plain));
    column->addWidget(box);
    return boxColumn;
}

// A QSet has no dependable iteration order, so the same selection could otherwise give differently
// ordered lists. The comparison goes by character code and is case-sensitive: "Seeds" comes before
// "feeds", since 'S' has a lower code than 'f'.
QStringList termsSorted(const QSet<QString> &values)
{
    QStringList list(values.begin(), values.end());
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return list;
}

ResponsiveModalOptions termsModalOptions(bool editing)
{
    ResponsiveModalOptions options;
    options.title = editing ? QStringLiteral("Edit partnership terms") : QStringLiteral("Link agrovet store");
    options.titleIcon = QStringLiteral("handshake");
    options.desktopMaxWidth = 560;
    options.desktopMaxHeight = 0.9;
    return options;
}

} // namespace

// The initializer list must fill m_stores, m_linkedStoreIds and m_partnership before the body
// runs, because isLinkMode() and availableStores() read them while the widgets are being built.
PartnershipTermsDialog::PartnershipTermsDialog(QSet<QString> linkedStoreIds, QList<QVariantMap> stores,
                                               std::optional<QVariantMap> partnership, QWidget *parent)
    : QWidget(parent)
    , m_linkedStoreIds(std::move(linkedStoreIds))
    , m_stores(std::move(stores))
    , m_partnership(std::move(partnership))
{
    setObjectName(QStringLiteral("partnershipTermsDialog"));
    const bool link = isLinkMode();
    // The cap starts at 50000 in link mode, and also in edit mode when the row holds no
    // max_credit_per_farmer.
    QString capText = QStringLiteral("50000");
    QString notesText;
    QString thresholdText;
    if (link) {
        // A new link starts with whatever canonicalizeSelection gives for an invalid variant.
        // Choosing a store may replace that selection later, in onStoreSelected().
        const QStringList all = AgrovetCategoryUtils::canonicalizeSelection(QVariant());
        m_selectedCategories = QSet<QString>(all.begin(), all.end());
    } else {
        const QVariantMap &row = *m_partnership;
        const QString store = termsText(row, "agrovet_store_id");
        // Edit mode has no store combo, so the id is taken from the row here. submit() then
        // returns it under "storeId" just as in link mode.
        m_storeId = store;
        const QStringList categories =
            AgrovetCategoryUtils::canonicalizeSelection(row.value(QStringLiteral("eligible_categories")));
        m_selectedCategories = QSet<QString>(categories.begin(), categories.end());
        if (policyValuePresent(row.value(QStringLiteral("max_credit_per_farmer"))))
            capText = termsText(row, "max_credit_per_farmer");
        notesText = termsText(row, "notes");
        // When the row has no mode, m_approvalMode stays unset, which means the cooperative
        // default is inherited throughout this class.
        if (policyValuePresent(row.value(QStringLiteral("input_credit_approval_mode"))))
            m_approvalMode = termsText(row, "input_credit_approval_mode");
        thresholdText = termsText(row, "input_credit_finance_threshold_kes");
    }

    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("termsContent"));
    auto *column = Kit::column(content, {24, 4, 24, 12}, 14);

    m_validationBox = Kit::errorBox(content);
    column->addWidget(m_validationBox);
    QLabel *intro = Kit::text(
        link ? QStringLiteral("Choose a verified store and the product categories eligible for cooperative credit.")
             : QStringLiteral("Update which catalog sections farmers can buy on credit and the per-farmer spending cap."),
        {14, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain);
    intro->setObjectName(QStringLiteral("termsIntro"));
    column->addWidget(intro);

    if (!link) {
        // The store's own columns come nested under "agrovets". When that entry is not a map,
        // toMap() gives an empty one, and an empty name leaves the panel out.
        const QVariantMap store = m_partnership->value(QStringLiteral("agrovets")).toMap();
        const QString name = policyValueText(store.value(QStringLiteral("name")));
        if (!name.isEmpty()) {
            QFrame *panel = Kit::card(content, QStringLiteral("termsStorePanel"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
            panel->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#termsStorePanel { background: %slate50; border: 1px solid %slate200; border-radius: 12px; }")));
            auto *panelColumn = Kit::column(panel, {14, 10, 14, 10});
            panelColumn->addWidget(Kit::text(name, {15, 700, AppTheme::Palette::slate900}, panel, Kit::TextLook::plain));
            const QString location = policyValueText(store.value(QStringLiteral("location")));
            if (!location.isEmpty())
                panelColumn->addWidget(Kit::text(location, {13, 400, AppTheme::Palette::slate500}, panel, Kit::TextLook::plain));
            column->addWidget(panel);
        }
    }

    if (link) {
        const QList<QVariantMap> offered = availableStores();
        QVBoxLayout *storeColumn = termsCaptionedColumn(column, content, QStringLiteral("Agrovet store"));
        QWidget *storeBox = storeColumn->parentWidget();
        m_store = new QComboBox(storeBox);
        m_store->setObjectName(QStringLiteral("termsStoreField"));
        m_store->setPlaceholderText(QStringLiteral("Choose a store"));
        m_store->setStyleSheet(AppTheme::sheet(QStringLiteral("QComboBox:disabled { color: %slate400; background: %slate100; }")));
        for (const QVariantMap &store : offered) {
            const QString id = termsText(store, "store_id");
            QString name = termsText(store, "name");
            // A store without a name is listed under its id, so its entry can still be told apart.
            // The id is also the item's data, which onStoreSelected() receives and searches for.
            if (name.isEmpty())
                name = id;
            QString location = termsText(store, "location");
            if (location.isEmpty())
                location = QStringLiteral("Location n/a");
            m_store->addItem(name + QStringLiteral(" · ") + location, id);
        }
        // With no current item the combo shows its placeholder, in step with m_storeId, which is
        // still unset. Otherwise a store could look chosen while submit() refuses the form.
        m_store->setCurrentIndex(-1);
        m_store->setEnabled(!offered.isEmpty());
        // activated fires only when the user picks an item. The setCurrentIndex() call inside
        // onStoreSelected() therefore does not come back here.
        connect(m_store, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                onStoreSelected(m_store->itemData(index).toString());
        });
        storeColumn->addWidget(m_store);
        QLabel *help = Kit::text(offered.isEmpty()
                                     ? QStringLiteral("No verified stores available to link. All may already be partnered.")
                                     : QStringLiteral("Only verified stores appear here."),
                                 {12, 400, AppTheme::Palette::slate500}, storeBox, Kit::TextLook::plain);
        help->setObjectName(QStringLiteral("termsStoreHelp"));
        storeColumn->addWidget(help);
    }

    // The picker is created with the selection settled above, so this has to follow the code that
    // fills m_selectedCategories. Later changes made through setSelectedCategories() are pushed to
    // it.
    m_picker = AgrovetCategoryPicker::forDialog(this, m_selectedCategories, AgrovetCategoryUtils::catalogCategories(), content);
    column->addWidget(m_picker);

    Kit::LabelledEdit cap = Kit::labelledEdit(content, QStringLiteral("termsMaxCreditField"),
                                            QStringLiteral("Max credit per farmer"), capText,
                                            QStringLiteral("Maximum cooperative credit a farmer can hold at this store."),
                                            QStringLiteral("KES "));
    m_maxCredit = cap.edit;
    m_maxCredit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited reports typing but not setText(), so only the user's own edits remove a message.
    connect(m_maxCredit, &QLineEdit::textEdited, this, [this] { clearValidationError(); });
    column->addWidget(cap.box);

    QVBoxLayout *modeColumn = termsCaptionedColumn(column, content, QStringLiteral("Input credit approvals"));
    QWidget *modeBox = modeColumn->parentWidget();
    m_mode = new QComboBox(modeBox);
    m_mode->setObjectName(QStringLiteral("termsApprovalModeField"));
    // Inheriting is stored as an empty string in the item data, because a combo needs a value to
    // search for. The handler below turns it back into an unset mode.
    m_mode->addItem(QStringLiteral("Inherit cooperative default"), QString());
    for (const QString &code : inputCreditApprovalModeCodes())
        m_mode->addItem(inputCreditApprovalModeLabel(code), code);
    // A stored mode outside the known codes gets an entry of its own. Without it the combo would
    // fall back to the inherit entry while m_approvalMode still held the stored code.
    if (m_approvalMode && m_mode->findData(*m_approvalMode) < 0)
        m_mode->addItem(inputCreditApprovalModeLabel(*m_approvalMode), *m_approvalMode);
    // findData gives -1 when nothing matches, and max() turns that into 0, the inherit entry. An
    // unset mode searches for the empty string and finds the same entry.
    m_mode->setCurrentIndex(std::max(0, m_mode->findData(m_approvalMode.value_or(QString()))));
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const QString code = m_mode->itemData(index).toString();
        setApprovalMode(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
        clearValidationError();
    });
    modeColumn->addWidget(m_mode);
    modeColumn->addWidget(Kit::text(QStringLiteral("Leave inherited to use the cooperative season policy default."),
                                    {12, 400, AppTheme::Palette::slate500}, modeBox, Kit::TextLook::plain));

    Kit::LabelledEdit threshold = Kit::labelledEdit(content, QStringLiteral("termsThresholdField"),
                                                  QStringLiteral("Finance approval above (KES)"), thresholdText,
                                                  QStringLiteral("Orders above this amount require cooperative finance approval."),
                                                  QStringLiteral("KES "));
    m_threshold = threshold.edit;
    m_threshold->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The whole box is kept, besides the edit itself, so that renderMode() can show or hide it as
    // one.
    m_thresholdBox = threshold.box;
    column->addWidget(threshold.box);
    m_modeLine = Kit::text(QString(), {13, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain);
    m_modeLine->setObjectName(QStringLiteral("termsModeLine"));
    column->addWidget(m_modeLine);

    QVBoxLayout *notesColumn = termsCaptionedColumn(column, content, QStringLiteral("Notes (optional)"));
    QWidget *notesBox = notesColumn->parentWidget();
    m_notes = new QPlainTextEdit(notesBox);
    m_notes->setObjectName(QStringLiteral("termsNotesField"));
    m_notes->setPlaceholderText(QStringLiteral("e.g. Seasonal stocking agreement, delivery terms…"));
    m_notes->setPlainText(notesText);
    m_notes->setFixedHeight(84);
    notesColumn->addWidget(m_notes);
    column->addStretch(1);
    // The stretch of 1 gives the scroller the spare height. The buttons are added to the outer
    // column afterwards and so stay outside the scrolled content.
    outer->addWidget(Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport")), 1);

    QHBoxLayout *buttons = policyFormButtons(this, QStringLiteral("termsCancelButton"));
    auto *submitButton = new QPushButton(link ? QStringLiteral("Link store") : QStringLiteral("Save changes"), this);
    submitButton->setObjectName(QStringLiteral("termsSubmitButton"));
    // When submit() gives nothing, no signal goes out, so the form stays open with its message
    // showing.
    connect(submitButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<QVariantMap> result = submit())
            Q_EMIT submitted(*result);
    });
    buttons->addWidget(submitButton);
    outer->addLayout(buttons);

    // Comes last because it needs m_thresholdBox and m_modeLine, and it brings both into line with
    // the starting mode.
    renderMode();
}

// Keeps the order of m_stores and drops rows with no id and those already linked. With ids "a",
// "b" and an empty one, and "a" linked, only "b" is offered. Whether a store is verified is not
// looked at here; the list is taken as the caller passed it.
QList<QVariantMap> PartnershipTermsDialog::availableStores() const
{
    QList<QVariantMap> out;
    for (const QVariantMap &store : m_stores) {
        const QString id = termsText(store, "store_id");
        if (!id.isEmpty() && !m_linkedStoreIds.contains(id))
            out.append(store);
    }
    return out;
}

// Records the store and, when its row lists supported categories, replaces the current selection
// with them, including any choices made by hand. An empty list leaves the selection alone. An id
// that is not on offer is still recorded, but it changes no categories.
void PartnershipTermsDialog::onStoreSelected(const QString &storeId)
{
    m_storeId = storeId;
    clearValidationError();
    for (const QVariantMap &store : availableStores()) {
        if (termsText(store, "store_id") != storeId)
            continue;
        const QStringList supported =
            AgrovetCategoryUtils::canonicalizeSelection(store.value(QStringLiteral("categories_supported")));
        if (!supported.isEmpty())
            setSelectedCategories(QSet<QString>(supported.begin(), supported.end()));
        break;
    }
    // m_store exists only in link mode. The index is set so that a call from code also shows in
    // the combo; an id without an entry gives -1 and clears the display.
    if (m_store) {
        const int index = m_store->findData(storeId);
        if (index != m_store->currentIndex())
            m_store->setCurrentIndex(index);
    }
}

// Changes the member and the picker together: submit() reads the member, while the user sees the
// picker. The picker must already exist.
void PartnershipTermsDialog::setSelectedCategories(const QSet<QString> &categories)
{
    m_selectedCategories = categories;
    m_picker->setSelected(categories);
}

// An unset mode selects the inherit entry through its empty string. A code without an entry leaves
// the combo as it was but is still stored and shown by renderMode(). Setting the index does not
// emit activated, so the combo's handler is not run again.
void PartnershipTermsDialog::setApprovalMode(const std::optional<QString> &mode)
{
    m_approvalMode = mode;
    const int index = m_mode->findData(mode.value_or(QString()));
    if (index >= 0 && index != m_mode->currentIndex())
        m_mode->setCurrentIndex(index);
    renderMode();
}

// Shows at most one of two widgets: the threshold box for "threshold_split", or a line with the
// label for another set mode. An inherited mode shows neither. An unset optional never equals a
// string, so the label is read only when there is a mode.
void PartnershipTermsDialog::renderMode()
{
    const bool split = m_approvalMode == QStringLiteral("threshold_split");
    m_thresholdBox->setVisible(split);
    const bool other = m_approvalMode.has_value() && !split;
    m_modeLine->setVisible(other);
    m_modeLine->setText(other ? inputCreditApprovalModeLabel(*m_approvalMode) : QString());
}

// Sole place where m_validation and the error widgets change, which keeps them in agreement. The
// missing-category message also appears at the picker; any other message, or none, clears the
// picker's error.
void PartnershipTermsDialog::setValidation(const std::optional<QString> &message)
{
    m_validation = message;
    Kit::setErrorBoxText(m_validationBox, message);
    if (message == kTermsNoCategory)
        m_picker->setErrorText(message);
    else
        m_picker->setErrorText(std::nullopt);
}

// Runs on each keystroke in the cap field, so it leaves the error widgets alone when no message is
// set.
void PartnershipTermsDialog::clearValidationError()
{
    if (m_validation)
        setValidation(std::nullopt);
}

// Checks store, categories, cap and threshold in that order and stops at the first failure, so one
// message shows at a time. It changes nothing but that message.
std::optional<QVariantMap> PartnershipTermsDialog::submit()
{
    const QStringList categories = termsSorted(m_selectedCategories);
    const std::optional<Money> cap = Money::parse(m_maxCredit->text().trimmed());
    const QString storeId = m_storeId.value_or(QString()).trimmed();
    // Only link mode requires a choice here, since edit mode offers no way to pick a store.
    if (isLinkMode() && storeId.isEmpty()) {
        setValidation(QStringLiteral("Choose a verified agrovet store to link."));
        return std::nullopt;
    }
    if (categories.isEmpty()) {
        setValidation(kTermsNoCategory);
        return std::nullopt;
    }
    // Zero is a valid cap, whereas the threshold below must be greater than zero. Text that does
    // not parse is refused like a negative amount.
    if (!cap || cap->isNegative()) {
        setValidation(QStringLiteral("Enter a valid non-negative credit limit."));
        return std::nullopt;
    }
    const bool split = m_approvalMode == QStringLiteral("threshold_split");
    std::optional<Money> threshold;
    // The threshold text is read only under "threshold_split". Text left in the hidden field after
    // a change of mode therefore neither blocks the form nor reaches the result.
    if (split) {
        threshold = Money::parse(m_threshold->text().trimmed());
        if (!threshold || !threshold->isPositive()) {
            setValidation(QStringLiteral("Enter a finance approval threshold greater than zero."));
            return std::nullopt;
        }
    }
    QVariantMap result;
    result.insert(QStringLiteral("storeId"), storeId);
    result.insert(QStringLiteral("categories"), categories);
    result.insert(QStringLiteral("maxCredit"), QVariant::fromValue(*cap));
    result.insert(QStringLiteral("notes"), m_notes->toPlainText().trimmed());
    // Both optional entries are always inserted, with an invalid QVariant standing for no value,
    // so a reader should test the value and not whether the key exists.
    result.insert(QStringLiteral("approvalMode"), m_approvalMode ? QVariant(*m_approvalMode) : QVariant());
    result.insert(QStringLiteral("financeThresholdKes"), threshold ? QVariant::fromValue(*threshold) : QVariant());
    return result;
}

QCoro::Task<std::optional<QVariantMap>> showPartnershipTermsDialog(QWidget *context, QSet<QString> linkedStoreIds,
                                                                   QList<QVariantMap> stores,
                                                                   std::optional<QVariantMap> partnership)
{
    // The lambda holds its own copies and passes copies on, so each call can build a complete
    // dialog. The title below depends on whether a partnership was given, the same test as
    // isLinkMode().
    std::function<PartnershipTermsDialog *()> make = [linkedStoreIds, stores, partnership] {
        return new PartnershipTermsDialog(linkedStoreIds, stores, partnership);
    };
    co_return co_await showPolicyFormModal(context, termsModalOptions(partnership.has_value()), make);
}
