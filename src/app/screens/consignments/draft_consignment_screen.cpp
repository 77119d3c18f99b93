/*
 * Leads the user through buyer, stock, terms and confirmation, then creates a draft consignment or
 * updates an existing one. The constructor makes the entries and starts the load; once the lines
 * arrive, an edited draft is prefilled and the form is built around those same entries. The line
 * edits and m_selection hold the user's input, and refreshStock() and refresh() bring the widgets
 * into line with them. Each step is checked before the next one opens, and save() checks again
 * before it sends the contract. Loading, saving and the closing dialog are coroutines that may
 * outlive the screen, so they test a guarded pointer after waiting.
 */
#include "screens/consignments/draft_consignment_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/consignments/draft_consignment_rules.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/consignments/consignment_records.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_lot_display.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/exporter/exporter_desktop_pane_scope.h"
#include "widgets/exporter/exporter_lot_headers.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

namespace {

const QString kDraftDash = QStringLiteral("\u2014");
const QString kDraftLineCheck = QStringLiteral("Check each selected lot quantity and bag count.");
const QString kDraftReadinessClass = QStringLiteral("ExporterConsignmentReadinessScreen");

// Serves offered lines and stored allocations alike, as both carry the grade under the same key.
QString draftGradeOf(const QVariantMap &line)
{
    return ExporterValues::plainText(line.value(QStringLiteral("coffee_grade")));
}

QWidget *draftReviewRow(const QString &label, const QString &value, QWidget *parent)
{
    QWidget *row = ConsignmentWidgets::labelledRow(label, value, 140, parent);
    row->setObjectName(QStringLiteral("draftReviewRow"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    return row;
}

// The two answers of the draft-created dialog: side by side at the end from 340 px, else
// stacked full width with "Prepare readiness" on top.
class DraftCreatedButtons : public QWidget
{
public:
    explicit DraftCreatedButtons(ResponsiveModal *modal)
    {
        setObjectName(QStringLiteral("draftCreatedButtons"));
        m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(10);
        // The layout owns the spacer once it is added; m_spacer only borrows it so that
        // resizeEvent() can change its size.
        m_spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_row->addItem(m_spacer);
        QPushButton *later = Kit::secondaryButton(QStringLiteral("Prepare later"), this);
        later->setObjectName(QStringLiteral("draftCreatedLater"));
        QPushButton *readiness = Kit::primaryButton(QStringLiteral("Prepare readiness"), this);
        readiness->setObjectName(QStringLiteral("draftCreatedReadiness"));
        m_row->addWidget(later);
        m_row->addWidget(readiness);
        // The modal is the context of both connections, and the bool it closes with is the answer
        // showDraftCreatedDialog() reads.
        QObject::connect(later, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
        QObject::connect(readiness, &QPushButton::clicked, modal, [modal] { modal->closeWith(true); });
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool wide = width() >= 340;
        // "Prepare readiness" was added last, so bottom to top puts it above "Prepare later". At
        // 340 px the buttons stand side by side, at 339 px they are stacked.
        const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop;
        // Most resizes do not cross the limit. Leaving here spares the layout work and keeps a
        // resize caused by that work from repeating it.
        if (m_row->direction() == direction)
            return;
        m_row->setDirection(direction);
        // Side by side the spacer takes the spare width and pushes the buttons to the end; stacked
        // it shrinks to nothing. A changed spacer takes effect only once its layout is
        // invalidated, hence the call below.
        m_spacer->changeSize(0, 0, wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_row->invalidate();
    }

private:
    QBoxLayout *m_row = nullptr;
    QSpacerItem *m_spacer = nullptr;
};

// Handed to showResponsiveModal() as the builder of the dialog's content. It gets the modal so
// that the buttons can close it with an answer.
QWidget *draftCreatedBody(ResponsiveModal *modal)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("draftCreatedDialog"));
    auto *column = Kit::column(body, {20, 4, 20, 20}, 16);
    QLabel *text = Kit::text(QStringLiteral("Your contract and inventory reservation are saved. Prepare shipping "
                                            "documents and readiness details now, or return later from Consignments "
                                            "when you have everything ready."),
                             {14, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, body, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("draftCreatedText"));
    column->addWidget(text);
    column->addWidget(new DraftCreatedButtons(modal));
    return body;
}

} // namespace

// ---- Screen ----

ExporterDraftConsignmentScreen::ExporterDraftConsignmentScreen(AppState &state, std::optional<QString> consignmentId,
                                                               QWidget *parent)
    : QWidget(parent), m_state(state), m_consignmentId(std::move(consignmentId))
{
    setObjectName(QStringLiteral("exporterDraftConsignmentScreen"));
    ExporterResponsiveLayout::fillPageGround(this);
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    const QString title = isEditing() ? QStringLiteral("Edit draft contract") : QStringLiteral("Create draft consignment");
    // There may be no bar to show, in which case the body is all the column holds.
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, title))
        outer->addWidget(bar);

    // The form's entries exist from the start: the edit prefill writes into them.
    m_buyer = new ConsignmentField(QStringLiteral("draftBuyer"), QStringLiteral("Buyer organisation"),
                                   QStringLiteral("business"), ConsignmentField::Keyboard::text, this);
    m_price = new ConsignmentField(QStringLiteral("draftUnitPrice"), QStringLiteral("Unit price"),
                                   QStringLiteral("payments"), ConsignmentField::Keyboard::decimal, this);
    m_currency = new ConsignmentField(QStringLiteral("draftCurrency"), QStringLiteral("Currency"),
                                      QStringLiteral("price_check"), ConsignmentField::Keyboard::text, this);
    // The starting value of a new draft, like the texts for taxes and disagreements below.
    // prefillFromReview() replaces them and falls back to the same texts.
    m_currency->setText(QStringLiteral("USD"));
    m_delivery = new ConsignmentDateField(QStringLiteral("draftDeliveryDate"), QStringLiteral("Delivery date"), this);
    m_taxes = new ConsignmentField(QStringLiteral("draftTaxes"), QStringLiteral("Taxes / deductions"),
                                   QStringLiteral("request_quote"), ConsignmentField::Keyboard::text, this);
    m_taxes->setText(QStringLiteral("None"));
    m_deadline = new ConsignmentDateField(QStringLiteral("draftPaymentDeadline"), QStringLiteral("Payment deadline"), this);
    m_disagreements = new QPlainTextEdit(this);
    m_disagreements->setObjectName(QStringLiteral("draftDisagreements"));
    // Tab moves on to the next control instead of putting a tab character into the text.
    m_disagreements->setTabChangesFocus(true);
    m_disagreements->setFixedHeight(m_disagreements->fontMetrics().lineSpacing() * 2 + 26);
    m_disagreements->setPlainText(QStringLiteral("Good-faith negotiation before escalation"));
    // The entries have the screen as parent but stand in no layout yet. Left visible they would
    // lie over the spinner; the step builders move them into their cards and show them.
    for (QWidget *entry : std::initializer_list<QWidget *>{m_buyer, m_price, m_currency, m_delivery, m_taxes, m_deadline,
                                                           m_disagreements})
        entry->hide();
    // The deadline's first day follows the delivery date at once (today without one).
    connect(m_delivery, &ConsignmentDateField::dayChanged, this, [this] { m_deadline->setEarliest(m_delivery->day()); });

    // The spinner is the first page and so the current one. loadLots() later adds either the form
    // or the empty message and switches to it.
    m_body = new QStackedWidget(this);
    auto *spinnerPage = new QWidget;
    spinnerPage->setObjectName(QStringLiteral("draftLoading"));
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(new Kit::Spinner(QStringLiteral("exporterSpinner"), 32, spinnerPage), 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(1);
    m_body->addWidget(spinnerPage);
    outer->addWidget(m_body, 1);
    // Snack bars float above the button bar.
    setProperty("exporterFooterHeight", 76);
    // Has to stay last: the coroutine runs at once up to its first wait, and what follows the load
    // uses m_body and the entries made above.
    loadLots();
}

ExporterDraftConsignmentScreen::~ExporterDraftConsignmentScreen() = default;

// Fetches the lines, and for an edit the stored draft first, then shows the form or the empty
// message. loaded() is emitted after success and failure alike, unless the screen is gone by then.
QCoro::Task<> ExporterDraftConsignmentScreen::loadLots()
{
    QPointer<ExporterDraftConsignmentScreen> self(this);
    // The state pointer and the id are copied because the edit branch waits twice and uses both
    // between the waits, when the screen and its members may no longer exist.
    AppState *state = &m_state;
    const std::optional<QString> id = m_consignmentId;
    QList<QVariantMap> lines;
    std::optional<ConsignmentReviewBundle> review;
    bool failed = false;
    try {
        if (!id) {
            QList<AllocatableLine> offered = co_await state->loadExporterAllocatableLines();
            lines = offered;
        } else {
            // Both results are needed. If either call throws, neither the review nor the lines are
            // used.
            ConsignmentReviewBundle bundle = co_await state->loadExporterConsignmentReview(*id);
            review = bundle;
            QList<QVariantMap> editable = co_await state->loadExporterInventoryForDraftEdit(*id);
            lines = editable;
        }
    } catch (...) {
        // The screen has no retry: a failed load reads as nothing to allocate.
        failed = true;
    }
    // Stands before the first use of a member after the wait. Up to here only locals have been
    // touched.
    if (!self)
        co_return;
    self->m_loading = false;
    if (!failed) {
        // An edit takes the lines as they were returned; a new draft keeps only those that
        // isDraftAllocatableLine() accepts.
        for (const QVariantMap &line : lines)
            if (self->isEditing() || ExporterLotDisplay::isDraftAllocatableLine(line))
                self->m_shown.append(line);
        // Comes before buildForm(), which reads m_selection to find reservations without a line.
        // The reserve edits must also exist by then, or weightFor() and bagsFor() would fill in
        // the whole line's amounts.
        if (review && !self->m_prefilled) {
            self->prefillFromReview(*review);
            self->m_prefilled = true;
        }
    }
    if (self->m_shown.isEmpty()) {
        // No form is built on this path, so the button bar and the step pages do not exist.
        QLabel *empty = Kit::centredMessage(QStringLiteral("No available inventory or staging blends to allocate."));
        empty->setObjectName(QStringLiteral("draftNothingToAllocate"));
        self->m_body->addWidget(empty);
        self->m_body->setCurrentWidget(empty);
    } else {
        self->buildForm();
    }
    Q_EMIT self->loaded();
}

// Copies the stored contract into the entries, then rebuilds the selection and its reserve edits
// from the allocations. It touches no cards, as these are built afterwards from what it leaves
// behind.
void ExporterDraftConsignmentScreen::prefillFromReview(const ConsignmentReviewBundle &review)
{
    const QVariantMap &contract = review.contract;
    auto textOf = [&contract](const char *key) { return ExporterValues::plainText(contract.value(QString::fromLatin1(key))); };
    auto textOr = [&contract](const char *key, const QString &fallback) {
        return ExporterValues::textOr(contract.value(QString::fromLatin1(key)), fallback);
    };
    m_buyer->setText(textOf("buyer_organization_name"));
    m_price->setText(textOf("unit_price"));
    m_currency->setText(textOr("currency_code", QStringLiteral("USD")));
    // Storing the delivery date emits dayChanged(), so the deadline's earliest day follows without
    // a further step.
    m_delivery->setStored(contract.value(QStringLiteral("delivery_date")));
    m_deadline->setStored(contract.value(QStringLiteral("payment_deadline")));
    m_taxes->setText(textOr("taxes_deductions", QStringLiteral("None")));
    m_disagreements->setPlainText(textOr("disagreement_terms", QStringLiteral("Good-faith negotiation before escalation")));
    // The form has no entry for the permitted variance. It is kept here so that save() sends the
    // draft's own figure back; 1.0 stands in when there is none.
    m_variance = ExporterValues::realOr(contract.value(QStringLiteral("permitted_weight_variance_percent")), 1.0);

    m_selection.clear();
    for (const QVariantMap &allocation : review.allocations) {
        const QString key = exporterAllocLineKey(allocation);
        // Two allocations with the same line key select the line once. The amounts of the later
        // one stay, since its edits replace the earlier ones below.
        if (!m_selection.contains(key))
            m_selection.append(key);
        // Kept for reservations whose line is not offered: their card and their grade come from
        // this copy.
        m_allocations.insert(key, allocation);
        // The reserved amounts replace the whole-line default.
        delete m_weights.take(key);
        delete m_bags.take(key);
        // reserveEntry() returns an edit that already exists without changing its text, so the old
        // ones had to be removed first. Taking an absent key gives null, which delete accepts.
        reserveEntry(m_weights, key, ExporterValues::plainText(allocation.value(QStringLiteral("allocated_weight_kg"))),
                     QStringLiteral("draftReserveKg_"));
        reserveEntry(m_bags, key, ExporterValues::plainText(allocation.value(QStringLiteral("allocated_bag_count"))),
                     QStringLiteral("draftReserveBags_"));
    }
}

// Finds the edit for a line, or makes it. The text is used only when the edit is made, so amounts
// the user has typed survive unticking and ticking the line again. A new edit stays hidden under
// the screen until addReserveFields() places it.
QLineEdit *ExporterDraftConsignmentScreen::reserveEntry(QHash<QString, QLineEdit *> &entries, const QString &key,
                                                        const QString &text, const QString &objectName)
{
    if (QLineEdit *existing = entries.value(key))
        return existing;
    auto *edit = new QLineEdit(this);
    edit->setObjectName(objectName + key);
    edit->setText(text);
    edit->hide();
    entries.insert(key, edit);
    return edit;
}

// A line ticked for the first time offers its whole stock: with a current weight of 1200 the entry
// starts at 1200. A prefilled reservation keeps its own amount.
QLineEdit *ExporterDraftConsignmentScreen::weightFor(const QString &key, const QVariantMap &line)
{
    return reserveEntry(m_weights, key, ExporterValues::plainText(line.value(QStringLiteral("current_weight_kg"))),
                        QStringLiteral("draftReserveKg_"));
}

QLineEdit *ExporterDraftConsignmentScreen::bagsFor(const QString &key, const QVariantMap &line)
{
    return reserveEntry(m_bags, key, ExporterValues::plainText(line.value(QStringLiteral("current_bag_count"))),
                        QStringLiteral("draftReserveBags_"));
}

// The pointer leads into m_shown and holds only while that list is not changed; loadLots() fills
// it before the form is built. Null means a reservation whose line is not offered.
const QVariantMap *ExporterDraftConsignmentScreen::lineOf(const QString &key) const
{
    for (const QVariantMap &line : m_shown)
        if (exporterAllocLineKey(line) == key)
            return &line;
    return nullptr;
}

// The line that has been selected longest sets the grade for the others. When it is unticked, the
// next one in m_selection takes over.
std::optional<QString> ExporterDraftConsignmentScreen::selectedGrade() const
{
    if (m_selection.isEmpty())
        return std::nullopt;
    if (const QVariantMap *line = lineOf(m_selection.first()))
        return draftGradeOf(*line);
    // A kept reservation whose line is not offered still has its grade.
    if (m_allocations.contains(m_selection.first()))
        return draftGradeOf(m_allocations.value(m_selection.first()));
    return std::nullopt;
}

// Goes by display order and looks only at offered lines, unlike selectedGrade(), which goes by the
// order of ticking and also knows kept reservations. Empty when no offered line is selected.
QString ExporterDraftConsignmentScreen::grade() const
{
    for (const QVariantMap &line : m_shown)
        if (m_selection.contains(exporterAllocLineKey(line)))
            return draftGradeOf(line);
    return QString();
}

// Answers the ticks. A key is never held twice, and the order of ticking is kept because the first
// key decides the grade.
void ExporterDraftConsignmentScreen::setSelected(const QString &key, bool selected)
{
    if (selected && !m_selection.contains(key))
        m_selection.append(key);
    else if (!selected)
        m_selection.removeAll(key);
    // One tick can change every card: the first selection dims the lines of other grades, and
    // clearing the last one frees them all.
    refreshStock();
}

// Puts the four step cards into one scrolling column above a button bar. It runs once, after the
// lines and any prefill are in place, since the cards are made from m_shown and m_selection.
void ExporterDraftConsignmentScreen::buildForm()
{
    auto *formPage = new QWidget;
    formPage->setObjectName(QStringLiteral("draftForm"));
    auto *pageColumn = Kit::column(formPage, {0, 0, 0, 0}, 0);

    auto *form = new QWidget;
    auto *column = Kit::column(form, {0, 0, 0, 0}, 16);
    m_indicator = new ConsignmentStepIndicator(form);
    column->addWidget(m_indicator);
    // The array is indexed by step, and refresh() relies on that when it shows one page and hides
    // the rest.
    m_pages[buyerStep] = buildBuyerStep();
    m_pages[stockStep] = buildStockStep();
    m_pages[termsStep] = buildTermsStep();
    m_pages[confirmStep] = buildConfirmStep();
    for (QWidget *page : m_pages)
        column->addWidget(page);
    m_list = ExporterResponsiveLayout::constrainedListView(this, {ExporterResponsiveLayout::wrapFormBody(this, form)});
    pageColumn->addWidget(m_list, 1);

    m_buttonBar = ExporterResponsiveLayout::footerBar(QStringLiteral("draftButtonBar"), formPage);
    auto *buttons = new QWidget;
    auto *row = Kit::row(buttons, {0, 0, 0, 0}, 12);
    m_back = Kit::secondaryButton(QStringLiteral("Back"), buttons);
    m_back->setObjectName(QStringLiteral("draftBackButton"));
    m_primary = Kit::primaryButton(QStringLiteral("Continue"), buttons);
    m_primary->setObjectName(QStringLiteral("draftPrimaryButton"));
    m_primary->setLayoutDirection(Qt::RightToLeft); // the forward arrow after the caption
    // The small spinner stands just left of the centred "Creating..." / "Saving...".
    auto *inside = Kit::row(m_primary, {0, 0, 0, 0}, 0);
    inside->addStretch(1);
    m_primarySpinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 16, m_primary,
                                        QColor::fromRgba(AppTheme::Palette::slate600));
    m_primarySpinner->setObjectName(QStringLiteral("draftSavingSpinner"));
    m_primarySpinner->hide();
    inside->addWidget(m_primarySpinner, 0, Qt::AlignVCenter);
    QFont caption = m_primary->font();
    caption.setBold(true);
    const QString savingText = isEditing() ? QStringLiteral("Saving...") : QStringLiteral("Creating...");
    // The button paints its own caption in the middle, beneath this layout. The gap is as wide as
    // that caption plus 24 px, so spinner and gap are centred together and the spinner lands to
    // the left of the words.
    inside->addSpacing(QFontMetrics(caption).horizontalAdvance(savingText) + 24);
    inside->addStretch(1);
    row->addWidget(m_back, 1);
    row->addWidget(m_primary, 2);
    auto *barLayout = Kit::column(m_buttonBar, {20, 12, 20, 12});
    barLayout->addWidget(ExporterResponsiveLayout::wrapFormBody(this, buttons));
    pageColumn->addWidget(m_buttonBar);
    connect(m_back, &QPushButton::clicked, this, &ExporterDraftConsignmentScreen::back);
    // Return in the buyer entry does the same as a press on the primary button, with the same
    // checks.
    connect(m_buyer->edit(), &QLineEdit::returnPressed, this, &ExporterDraftConsignmentScreen::advance);
    connect(m_primary, &QPushButton::clicked, this, &ExporterDraftConsignmentScreen::advance);

    m_body->addWidget(formPage);
    m_body->setCurrentWidget(formPage);
    // The stock cards are brought up to date first, so that the lines of an edited draft are
    // ticked and have their reserve fields before the form is shown.
    refreshStock();
    refresh();
}

QWidget *ExporterDraftConsignmentScreen::buildBuyerStep()
{
    QFrame *card = ConsignmentWidgets::sectionCard(
        QStringLiteral("draftBuyerStep"), QStringLiteral("1. Buyer organisation"),
        QStringLiteral("Enter the buyer you are negotiating this consignment with."));
    // The entry moves from the screen into the card. Reparenting hides it, which is why show()
    // follows.
    m_buyer->setParent(card);
    m_buyer->show();
    Kit::columnOf(card)->addWidget(m_buyer);
    return card;
}

QWidget *ExporterDraftConsignmentScreen::buildStockStep()
{
    QFrame *card = ConsignmentWidgets::sectionCard(
        QStringLiteral("draftStockStep"), QStringLiteral("2. Select stock to reserve"),
        QStringLiteral("Choose warehouse inventory or staging blends of the same grade. "
                       "Partial reserves are allowed."));
    QVBoxLayout *column = Kit::columnOf(card);
    // Starts without text; refreshStock() fills it in and hides it while no grade is fixed.
    m_gradeBanner = Kit::pill(QString(), QColor::fromRgba(AppTheme::Palette::green700),
                              QColor::fromRgba(AppTheme::Palette::green100), card, 13);
    m_gradeBanner->setObjectName(QStringLiteral("draftSelectedGrade"));
    column->addWidget(m_gradeBanner, 0, Qt::AlignLeft);
    m_stockLines = new QWidget(card);
    auto *lines = Kit::column(m_stockLines, {0, 0, 0, 0}, 10);
    for (const QVariantMap &line : m_shown) {
        QFrame *lineCard = buildLineCard(line);
        // refreshStock() goes through this map, so a card missing from it would never be ticked,
        // dimmed or given its reserve fields.
        m_cards.insert(exporterAllocLineKey(line), lineCard);
        lines->addWidget(lineCard);
    }
    // Reservations of the edited draft that the backend no longer offers: shown so the
    // user sees them, and dropped only when the user unticks them.
    for (const QString &key : std::as_const(m_selection))
        if (!lineOf(key)) {
            QFrame *orphan = buildOrphanCard(key);
            m_cards.insert(key, orphan);
            lines->addWidget(orphan);
        }
    column->addWidget(m_stockLines);
    return card;
}

// Makes a card with a tick, the lot's header and an empty, hidden box for the reserve fields. The
// box is filled when the line is first selected, so lines that are never chosen need no edits.
QFrame *ExporterDraftConsignmentScreen::buildLineCard(const QVariantMap &line)
{
    const QString key = exporterAllocLineKey(line);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("draftLineCard"));
    card->setProperty("lineKey", key);
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto *column = Kit::column(card, {12, 10, 14, 12}, 8);
    auto *top = Kit::row(nullptr, 10);
    auto *tick = new QCheckBox(card);
    tick->setObjectName(QStringLiteral("draftLineCheck"));
    top->addWidget(tick, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(new ExporterInventoryLotHeader(line, true, card));
    // The tick has no caption of its own, so the lot's title names it for assistive tools.
    tick->setAccessibleName(ExporterLotDisplay::inventoryPrimaryTitle(line));
    const QString subtitle = ExporterLotDisplay::inventorySubtitle(line);
    if (!subtitle.isEmpty()) {
        QLabel *sub =
            Kit::text(subtitle, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body);
        sub->setObjectName(QStringLiteral("draftLineSubtitle"));
        texts->addWidget(sub);
    }
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto *fields = new QWidget(card);
    fields->setObjectName(QStringLiteral("draftLineFields"));
    // Made with the box as parent, the layout installs itself there. That it is still empty is
    // what tells addReserveFields() to fill it.
    new QHBoxLayout(fields);
    fields->layout()->setContentsMargins(30, 0, 0, 0);
    fields->layout()->setSpacing(12);
    fields->hide();
    column->addWidget(fields);
    // The key is captured by value because the connection outlives this call.
    connect(tick, &QCheckBox::toggled, this, [this, key](bool on) { setSelected(key, on); });
    return card;
}

// Made from the stored allocation, as there is no line to describe it. It gets no reserve fields,
// and while it stays ticked selectedLinesPass() refuses the stock.
QFrame *ExporterDraftConsignmentScreen::buildOrphanCard(const QString &key)
{
    const QVariantMap allocation = m_allocations.value(key);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("draftMissingLineCard"));
    card->setProperty("lineKey", key);
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto *row = Kit::row(card, {12, 10, 14, 12}, 10);
    auto *tick = new QCheckBox(card);
    tick->setObjectName(QStringLiteral("draftLineCheck"));
    row->addWidget(tick, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *title =
        Kit::text(ExporterLotDisplay::allocationPrimaryTitle(allocation), {14, 700}, card, Kit::TextLook::body);
    tick->setAccessibleName(title->text());
    texts->addWidget(title);
    QLabel *note = Kit::text(QStringLiteral("Reserved on this draft, but its stock line is not offered for editing. "
                                            "Untick it to release the reservation when you save."),
                             {12, 400, QColor::fromRgba(AppTheme::Palette::amber700)}, card, Kit::TextLook::body);
    note->setObjectName(QStringLiteral("draftMissingLineNote"));
    texts->addWidget(note);
    row->addLayout(texts, 1);
    connect(tick, &QCheckBox::toggled, this, [this, key](bool on) { setSelected(key, on); });
    return card;
}

// Fills the card's reserve box at its first selection. Later calls find the layout occupied and
// change nothing, so refreshStock() can call this for a selected card each time it runs.
void ExporterDraftConsignmentScreen::addReserveFields(QFrame *card, const QString &key, const QVariantMap &line)
{
    auto *fields = card->findChild<QWidget *>(QStringLiteral("draftLineFields"));
    if (!fields || !fields->layout()->isEmpty())
        return;
    // The field takes over the edit that m_weights already points to. What the user types here is
    // therefore what the checks, the review and save() read. The "max" in the caption is
    // information only; checkLine() enforces it.
    auto *weight = new ConsignmentField(QStringLiteral("draftReserveKg_") + key,
                                        QStringLiteral("Reserve kg (max ")
                                            + ExporterValues::plainText(line.value(QStringLiteral("current_weight_kg")))
                                            + QStringLiteral(")"),
                                        QStringLiteral("inventory_box"), ConsignmentField::Keyboard::decimal, fields,
                                        weightFor(key, line));
    auto *bags = new ConsignmentField(QStringLiteral("draftReserveBags_") + key,
                                      QStringLiteral("Reserve bags (max ")
                                          + ExporterValues::plainText(line.value(QStringLiteral("current_bag_count")))
                                          + QStringLiteral(")"),
                                      QStringLiteral("layers"), ConsignmentField::Keyboard::whole, fields, bagsFor(key, line));
    fields->layout()->addWidget(weight);
    fields->layout()->addWidget(bags);
}

// Brings the grade banner and the cards into line with m_selection. It derives everything anew and
// can be called at any time; before the stock page exists it does nothing.
void ExporterDraftConsignmentScreen::refreshStock()
{
    if (!m_stockLines)
        return;
    const std::optional<QString> grade = selectedGrade();
    m_gradeBanner->setVisible(grade.has_value());
    m_gradeBanner->setText(QStringLiteral("Selected grade: ") + grade.value_or(QString()));
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        const QString &key = it.key();
        QFrame *card = it.value();
        const QVariantMap *line = lineOf(key);
        const bool selected = m_selection.contains(key);
        // With nothing selected every card is open. Once the grade is fixed, only lines of that
        // same grade can be added, while a ticked card stays enabled so that it can be unticked.
        // An unticked reservation without a line can be ticked again only when nothing else is
        // selected.
        const bool enabled = !grade || selected || (line && draftGradeOf(*line) == *grade);
        auto *tick = card->findChild<QCheckBox *>(QStringLiteral("draftLineCheck"));
        // Setting the tick would otherwise emit toggled(), which leads through setSelected() back
        // into this method.
        const QSignalBlocker quiet(tick);
        tick->setChecked(selected);
        tick->setEnabled(enabled);
        card->setProperty("selected", selected);
        card->setProperty("selectable", enabled);
        // What follows needs the line itself: a kept reservation has no reserve fields and wears
        // one look, ticked or not.
        if (!line) {
            card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#draftMissingLineCard { background: %amber50; border: 1px solid %amber200;"
                                               " border-radius: 14px; }")));
            continue;
        }
        card->setStyleSheet(selected ? AppTheme::sheet(QStringLiteral("QFrame#draftLineCard { background: %green50; border: 1px solid %green300;"
                                                      " border-radius: 14px; }"))
                                     : AppTheme::sheet(QStringLiteral("QFrame#draftLineCard { background: %white; border: 1px solid %slate200;"
                                                      " border-radius: 14px; }")));
        if (enabled) {
            // Passing null removes the dimming effect and deletes it, so a card that is disabled
            // again later gets a new one.
            card->setGraphicsEffect(nullptr);
        } else if (!card->graphicsEffect()) {
            auto *dim = new QGraphicsOpacityEffect(card);
            dim->setOpacity(0.45);
            card->setGraphicsEffect(dim);
        }
        if (selected)
            addReserveFields(card, key, *line);
        // The box is only hidden on unticking. Its edits remain, and the typed amounts are back
        // when the line is ticked again.
        if (auto *fields = card->findChild<QWidget *>(QStringLiteral("draftLineFields")))
            fields->setVisible(selected);
    }
}

QWidget *ExporterDraftConsignmentScreen::buildTermsStep()
{
    QFrame *card = ConsignmentWidgets::sectionCard(
        QStringLiteral("draftTermsStep"), QStringLiteral("3. Commercial terms"),
        QStringLiteral("Set the price, delivery schedule, and payment conditions for this "
                       "consignment."));
    QVBoxLayout *column = Kit::columnOf(card);
    // The order of this list is the order on the card. The entries come from the screen with their
    // defaults or prefilled texts, and must be shown again after the move.
    for (QWidget *field : std::initializer_list<QWidget *>{m_price, m_currency, m_delivery, m_taxes, m_deadline}) {
        field->setParent(card);
        field->show();
        column->addWidget(field);
    }
    auto *disagreements = new QWidget(card);
    auto *box = Kit::column(disagreements, {0, 0, 0, 0}, 4);
    // This text spans several lines and so is no ConsignmentEntry, which wraps a line edit. It
    // borrows the caption only and has no error label, and validateStep() does not check it.
    ConsignmentEntry::addCaption(QStringLiteral("How disagreements are handled"), QStringLiteral("gavel"), disagreements, box);
    m_disagreements->setParent(disagreements);
    m_disagreements->show();
    box->addWidget(m_disagreements);
    column->addWidget(disagreements);
    return card;
}

QWidget *ExporterDraftConsignmentScreen::buildConfirmStep()
{
    QFrame *card = ConsignmentWidgets::sectionCard(
        QStringLiteral("draftConfirmStep"),
        isEditing() ? QStringLiteral("4. Review and save draft") : QStringLiteral("4. Review and create draft"),
        isEditing() ? QStringLiteral("Check the buyer, reserved stock, and commercial terms before "
                                     "saving changes.")
                    : QStringLiteral("Check the buyer, reserved stock, and commercial terms before "
                                     "creating the draft consignment."));
    // Only an empty container with its layout. rebuildConfirm() fills it whenever the step is
    // refreshed, as the entries can change until then.
    m_review = new QWidget(card);
    m_review->setObjectName(QStringLiteral("draftReview"));
    Kit::column(m_review, {0, 0, 0, 0}, 4);
    Kit::columnOf(card)->addWidget(m_review);
    return card;
}

// Writes the review from the current entries: first the contract as a whole, then one block for
// each selected line. The old rows are cleared first, so repeated calls do not pile up.
void ExporterDraftConsignmentScreen::rebuildConfirm()
{
    QLayout *layout = m_review->layout();
    Kit::clearLayout(layout);
    QList<const QVariantMap *> selected;
    // Taken in display order and not in the order of ticking. The pointers lead into m_shown and
    // are used only within this call.
    for (const QVariantMap &line : m_shown)
        if (m_selection.contains(exporterAllocLineKey(line)))
            selected.append(&line);
    double totalKg = 0;
    qint64 totalBags = 0;
    // Adds up the typed amounts, with an entry that is no number counting 0: "600" and "250.5"
    // give 850.5 kg. Nothing is checked here, as the stock step has already done so.
    for (const QVariantMap *line : selected) {
        const QString key = exporterAllocLineKey(*line);
        if (QLineEdit *weight = m_weights.value(key))
            totalKg += weight->text().trimmed().toDouble();
        if (QLineEdit *bags = m_bags.value(key))
            totalBags += DraftConsignmentRules::bagsShown(bags->text());
    }
    auto add = [this, layout](const QString &label, const QString &value) {
        layout->addWidget(draftReviewRow(label, value, m_review));
    };
    add(QStringLiteral("Buyer"), m_buyer->text().trimmed());
    add(QStringLiteral("Grade"), selected.isEmpty() ? kDraftDash : draftGradeOf(*selected.first()));
    add(QStringLiteral("Total reserved"), DraftConsignmentRules::totalReserved(totalKg, totalBags));
    // Price and currency appear as typed, without rounding: "4.250" stays "4.250".
    add(QStringLiteral("Unit price"), m_price->text() + QLatin1Char(' ') + m_currency->text());
    add(QStringLiteral("Delivery date"), m_delivery->text().trimmed());
    add(QStringLiteral("Taxes / deductions"), m_taxes->text().trimmed());
    add(QStringLiteral("Payment deadline"), m_deadline->text().trimmed());
    add(QStringLiteral("Disagreements"), m_disagreements->toPlainText().trimmed());
    int position = 0;
    for (const QVariantMap *line : selected) {
        const QString key = exporterAllocLineKey(*line);
        auto *divider = new QFrame(m_review);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
        layout->addWidget(divider);
        // Raised before use, so the first block is headed "Lot 1".
        add(QStringLiteral("Lot ") + QString::number(++position), ExporterLotDisplay::inventoryPrimaryTitle(*line));
        add(QStringLiteral("Grade"), ExporterValues::textOr(line->value(QStringLiteral("coffee_grade")), kDraftDash));
        QLineEdit *weight = m_weights.value(key);
        QLineEdit *bags = m_bags.value(key);
        add(QStringLiteral("Reserve kg"), (weight ? weight->text() : kDraftDash) + QStringLiteral(" kg"));
        add(QStringLiteral("Reserve bags"), bags ? bags->text() : kDraftDash);
    }
}

// Derives the step pages and the button bar from m_step and m_saving. Code that changes either of
// them has to call this afterwards, or the screen keeps its old state.
void ExporterDraftConsignmentScreen::refresh()
{
    if (!m_indicator)
        return;
    m_indicator->setStep(m_step);
    for (int i = 0; i < 4; ++i)
        m_pages[i]->setVisible(i == m_step);
    // Also runs when a save starts or ends, as setSaving() comes through here while the last step
    // is open.
    if (m_step == confirmStep)
        rebuildConfirm();
    m_back->setVisible(m_step > buyerStep);
    m_back->setEnabled(!m_saving);
    m_primary->setEnabled(!m_saving);
    m_primarySpinner->setVisible(m_saving);
    if (m_saving) {
        m_primary->setText(isEditing() ? QStringLiteral("Saving...") : QStringLiteral("Creating..."));
        // The spinner takes the place of the icon. It stands left of the caption only in a
        // left-to-right button, which the confirm step has already set by the time advance() can
        // start a save.
        m_primary->setIcon(QIcon());
    } else if (m_step == confirmStep) {
        // Here the icon belongs before the caption, so the direction that put the arrow after
        // "Continue" is turned back. Going back a step sets it again below.
        m_primary->setLayoutDirection(Qt::LeftToRight);
        m_primary->setText(isEditing() ? QStringLiteral("Save draft") : QStringLiteral("Create draft"));
        m_primary->setIcon(ShellIcon::icon(QStringLiteral("check_circle"), 18, Qt::white));
    } else {
        m_primary->setLayoutDirection(Qt::RightToLeft);
        m_primary->setText(QStringLiteral("Continue"));
        m_primary->setIcon(ShellIcon::icon(QStringLiteral("arrow_forward"), 18, Qt::white));
    }
}

// Tells whether every selected key has an offered line and amounts that checkLine() accepts for
// this grade. It shows no message; the callers do that.
bool ExporterDraftConsignmentScreen::selectedLinesPass(const QString &grade) const
{
    for (const QString &key : m_selection)
        if (!lineOf(key))
            return false; // a kept reservation without its line is never saved silently
    for (const QVariantMap &line : m_shown) {
        const QString key = exporterAllocLineKey(line);
        if (!m_selection.contains(key))
            continue;
        QLineEdit *weight = m_weights.value(key);
        QLineEdit *bags = m_bags.value(key);
        // A missing edit is passed as an empty text, which does not parse, so such a line is
        // refused.
        if (!DraftConsignmentRules::checkLine(line, grade, weight ? weight->text() : QString(), bags ? bags->text() : QString()))
            return false;
    }
    return true;
}

// Checks the current step only and tells the user what is wrong: a notice for buyer and stock,
// messages under the fields for the terms.
bool ExporterDraftConsignmentScreen::validateStep()
{
    switch (m_step) {
    case buyerStep:
        // Blanks at either end do not count: " AB " has two characters left and is refused.
        if (m_buyer->text().trimmed().size() < 3) {
            exporterNotice(this, QStringLiteral("Enter the buyer organisation name."), Kit::Tone::error);
            return false;
        }
        return true;
    case stockStep:
        if (m_selection.isEmpty()) {
            exporterNotice(this, QStringLiteral("Select at least one inventory or staging line."), Kit::Tone::error);
            return false;
        }
        if (!selectedLinesPass(selectedGrade().value_or(QString()))) {
            exporterNotice(this, kDraftLineCheck, Kit::Tone::error);
            return false;
        }
        return true;
    case termsStep: {
        bool passed = m_price->showError(DraftConsignmentRules::unitPriceError(m_price->text()));
        // showError() stands before "&& passed" on purpose. The other way round, the first failing
        // field would cut the expression short and the fields after it would show no message.
        passed = m_currency->showError(DraftConsignmentRules::currencyError(m_currency->text())) && passed;
        passed = m_delivery->showError(DraftConsignmentRules::deliveryError(m_delivery->dayText())) && passed;
        // Depends on two fields: a deadline that is fine by itself fails when the delivery date is
        // later.
        passed = m_deadline->showError(DraftConsignmentRules::paymentDeadlineError(m_deadline->dayText(), m_delivery->dayText()))
                 && passed;
        return passed;
    }
    // The confirm step has nothing of its own to check here; save() does its own checks.
    default:
        return true;
    }
}

// Serves "Continue", "Create draft", "Save draft" and the buyer entry's Return. During loading or
// saving it does nothing, so a second press cannot start a second save.
void ExporterDraftConsignmentScreen::advance()
{
    if (m_saving || m_loading)
        return;
    if (m_step == confirmStep) {
        save();
        return;
    }
    if (!validateStep())
        return;
    // A refusal of the step just passed does not stay up over the next one.
    ToastWidget::dismissAll(window());
    // Cannot pass the last step, as the confirm step has returned above.
    m_step += 1;
    refresh();
}

// Goes back without checking anything. What was entered stays in the edits, and the step is
// checked again on the way forward.
void ExporterDraftConsignmentScreen::back()
{
    if (m_saving || m_step == buyerStep)
        return;
    m_step -= 1;
    refresh();
}

void ExporterDraftConsignmentScreen::setSaving(bool saving)
{
    m_saving = saving;
    // Disables both buttons and shows the spinner while saving, and undoes both afterwards.
    refresh();
}

// Leaves the screen after a save, handing the result on where there is a page to return to.
void ExporterDraftConsignmentScreen::close(const QVariant &result)
{
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if ((!navigator || !navigator->canPop()) && ExporterDesktopPaneScope::isWorkstationPane(this)) {
        // The workstation's draft view is the pane's first page: after a save the
        // consignments view shows the draft.
        m_state.setExporterDesktopView(ExporterDesktopView::consignments);
        return;
    }
    SafeNavigation::popOrReplace(this, QStringLiteral("/dashboard"), result);
}

// Resolves to true only when "Prepare readiness" was pressed. The type test keeps an answer that
// is not a bool from being read as consent.
QCoro::Task<bool> ExporterDraftConsignmentScreen::showDraftCreatedDialog()
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Draft consignment created");
    options.titleIcon = QStringLiteral("check_circle");
    options.iconColor = QColor::fromRgba(AppTheme::Palette::green700);
    options.desktopMaxWidth = 440;
    options.expandBody = false;
    options.isDismissible = false;
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, &draftCreatedBody, options);
    // Closing by the header's button answers nothing: the same as "Prepare later".
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

// Checks the entries, builds the contract, sends it, and then closes the screen or offers the
// readiness page. saveFinished() is emitted for refusals, failures and successes, but not when a
// save is already running or the screen has gone. A refusal or failure leaves the form open with
// its entries untouched.
QCoro::Task<> ExporterDraftConsignmentScreen::save()
{
    if (m_saving)
        co_return;
    // The reply and the dialog may both outlast the screen. After each wait this pointer is tested
    // before anything of the screen is used.
    QPointer<ExporterDraftConsignmentScreen> self(this);
    AppState *state = &m_state;

    QList<const QVariantMap *> selected;
    for (const QVariantMap &line : m_shown)
        if (m_selection.contains(exporterAllocLineKey(line)))
            selected.append(&line);
    const std::optional<double> price = DraftConsignmentRules::unitPrice(m_price->text());
    const std::optional<QDate> delivery = DraftConsignmentRules::parseDay(m_delivery->dayText());
    const std::optional<QDate> deadline = DraftConsignmentRules::parseDay(m_deadline->dayText());
    // The parsed values are needed below in any case, and this test lets them be dereferenced
    // there. It does not rely on the steps having been passed.
    if (selected.isEmpty() || m_buyer->text().trimmed().size() < 3 || !price || !delivery || !deadline) {
        exporterNotice(this, QStringLiteral("Complete buyer, price, dates, and stock."), Kit::Tone::error);
        Q_EMIT saveFinished();
        co_return;
    }
    // It does not matter which selected line gives the grade: selectedLinesPass() demands the same
    // one of them all.
    const QString grade = draftGradeOf(*selected.first());
    if (!selectedLinesPass(grade)) {
        exporterNotice(this, kDraftLineCheck, Kit::Tone::error);
        Q_EMIT saveFinished();
        co_return;
    }
    ExporterDraftContract contract;
    for (const QVariantMap *line : selected) {
        const QString key = exporterAllocLineKey(*line);
        // The result and both edits are used without a test because selectedLinesPass() has just
        // accepted the same texts, and there is no wait in between in which they could change. A
        // missing edit would have failed there.
        const std::optional<DraftConsignmentRules::Reserve> reserve =
            DraftConsignmentRules::checkLine(*line, grade, m_weights.value(key)->text(), m_bags.value(key)->text());
        contract.lines.append(exporterAllocationLine(*line, reserve->weightKg, reserve->bags));
        // The contract's quantity is the sum of the reserves: lines of 600 and 250.5 kg give
        // 850.5.
        contract.quantityKg += reserve->weightKg;
    }
    contract.buyer = m_buyer->text();
    contract.grade = grade;
    contract.price = *price;
    contract.currency = m_currency->text();
    contract.delivery = *delivery;
    // Not editable in the form: an edited draft sends back the figure it was loaded with.
    contract.variancePercent = m_variance;
    contract.taxes = m_taxes->text();
    contract.paymentDeadline = *deadline;
    contract.disagreements = m_disagreements->toPlainText();
    // Set before the wait, so that neither button works while the request is under way.
    setSaving(true);

    // Copied because it is read again after the wait, where it decides between the edit and the
    // create path.
    const std::optional<QString> id = m_consignmentId;
    QVariantMap reply;
    // An error comes back as a value instead of being thrown, so the code below can first test
    // whether the screen still exists. On success the reply is in the map.
    std::exception_ptr failure = co_await Awaited::failureOf(
        id ? state->updateExporterDraftConsignment(*id, contract) : state->createExporterDraftConsignment(contract), reply);
    if (!self)
        co_return;
    if (failure) {
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
        // Frees the buttons again, so the user can correct the entries or try once more from the
        // confirm step.
        self->setSaving(false);
        Q_EMIT self->saveFinished();
        co_return;
    }
    if (id) {
        ExporterWorkflowRefresh::instance().refresh();
        exporterNotice(self, QStringLiteral("Draft contract updated."), Kit::Tone::success);
        self->setSaving(false);
        Q_EMIT self->saveFinished();
        self->close(true);
        co_return;
    }
    // The new id comes from the reply and is needed to open the readiness page. The update path
    // above has no use for the reply.
    const QString newId = ExporterValues::plainText(reply.value(QStringLiteral("exporter_consignment_id")));
    if (newId.isEmpty()) {
        exporterNotice(self, QStringLiteral("Draft created but consignment id was missing."), Kit::Tone::error);
        self->setSaving(false);
        Q_EMIT self->saveFinished();
        co_return;
    }
    ExporterWorkflowRefresh::instance().refresh();
    // The saving state ends before the dialog opens: the draft exists by now, whichever answer is
    // given. saveFinished() therefore does not wait for the dialog.
    self->setSaving(false);
    Q_EMIT self->saveFinished();
    const bool prepare = co_await self->showDraftCreatedDialog();
    // A second test, as the screen may also have gone while the dialog was open.
    if (!self)
        co_return;
    if (!prepare) {
        self->close(true);
        co_return;
    }
    Navigator *navigator = SafeNavigation::navigatorOf(self);
    const QVariantMap values{{QStringLiteral("consignmentId"), newId}};
    // The readiness page takes the place of this one, so going back does not lead to the finished
    // form. The values are captured by value, as the builder may run after this frame has moved
    // on.
    if (navigator
        && navigator->replacePage(self, kDraftReadinessClass, [values](QWidget *parent) {
               return ExporterPageOpening::buildPageOfClass(kDraftReadinessClass, values, parent);
           }))
        co_return;
    // Reached when there is no navigator or it did not replace the page. The draft is saved all
    // the same, so the screen closes as after "Prepare later".
    self->close(true);
}
