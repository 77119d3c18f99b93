/*
 * Lets a manager work through consignments that await approval: one screen lists them as cards,
 * the other shows a single consignment and sends the decision. The list screen reads all
 * consignments, keeps those ready for approval, opens the review page with only an id and reads
 * again when that page is done. The review screen loads its own bundle, draws sections from it and
 * shows Return and Approve only when the bundle allows a review. Both decisions pass through one
 * sending method. Coroutines hold the page in a QPointer and test it after each wait, because the
 * page can be destroyed meanwhile.
 */
#include "screens/consignments/consignment_review_screens.h"

#include "navigation/safe_navigation.h"
#include "platform/url_opener.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_lot_display.h"
#include "services/exporter/exporter_values.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/exporter/exporter_lot_headers.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// The fallback reviewText passes on, so a row with no value still shows its label and a mark
// instead of a blank.
const QString kReviewDash = QStringLiteral("\u2014");

// The key is read as Latin-1, so callers pass plain field names such as "seal_number". Anything
// ExporterValues::textOr doesn't accept as text comes out as kReviewDash.
QString reviewText(const QVariantMap &map, const char *key)
{
    return ExporterValues::textOr(map.value(QString::fromLatin1(key)), kReviewDash);
}

void reviewAddRow(QFrame *section, const QString &label, const QString &value)
{
    ConsignmentWidgets::addLabelledRow(section, label, value, 120);
}

// Explains why the page offers no decision; buildSections adds it only when canReview is false.
// The text starts as the neutral "Not awaiting review" case and two statuses override it, so an
// unknown or missing status still gets a sensible banner. A new status that needs its own wording
// needs its own branch here.
QFrame *reviewStatusBanner(const ConsignmentRecord &consignment)
{
    const QString status = ExporterValues::plainText(consignment.value(QStringLiteral("status")));
    QString title = QStringLiteral("Not awaiting review");
    QString text = QStringLiteral("This consignment is no longer waiting for manager approval.");
    QColor colour = QColor::fromRgba(AppTheme::Palette::slate500);
    if (status == QLatin1String(ConsignmentStatus::approvedForDispatch)) {
        title = QStringLiteral("Already approved");
        text = QStringLiteral("This consignment has been approved for dispatch.");
        colour = QColor::fromRgba(AppTheme::Palette::green700);
    } else if (status == QLatin1String(ConsignmentStatus::reviewReturned)) {
        title = QStringLiteral("Returned for revision");
        // The manager's own reason is shown when there is one. The fixed sentence stands in for a
        // returned consignment that carries no reason text.
        text = ExporterValues::textOr(consignment.value(QStringLiteral("manager_review_reason")),
                                      QStringLiteral("Dispatch staff must revise and resubmit readiness."));
        colour = QColor::fromRgba(AppTheme::Palette::goldenrod700);
    }
    QFrame *banner = ConsignmentWidgets::tintedFrame(QStringLiteral("reviewStatusBanner"), colour, 0.10, 14);
    auto *row = Kit::row(banner, {16, 14, 16, 14}, 12);
    row->addWidget(Kit::iconLabel(QStringLiteral("info"), 22, colour, banner), 0, Qt::AlignTop);
    auto *column = Kit::column(nullptr, 4);
    QLabel *heading = Kit::text(title, {14, 700, colour}, banner, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("reviewBannerTitle"));
    column->addWidget(heading);
    QLabel *body =
        Kit::text(text, {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, banner, Kit::TextLook::body);
    body->setObjectName(QStringLiteral("reviewBannerText"));
    column->addWidget(body);
    row->addLayout(column, 1);
    return banner;
}

} // namespace

// ---- Queue ----

ExporterConsignmentReviewsScreen::ExporterConsignmentReviewsScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("exporterConsignmentReviewsScreen"));
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, QStringLiteral("Manager review"), {},
                                                                          QStringLiteral("Consignments awaiting approval")))
        layout->addWidget(bar);
    // m_list must exist before the reload() at the end of the constructor, since that call renders
    // the loading state into it straight away.
    m_list = ExporterResponsiveLayout::constrainedListView(this, {}, QMargins(24, 12, 24, 24));
    layout->addWidget(m_list, 1);
    ExporterResponsiveLayout::reloadOnRefresh(m_list, this, [this] { reload(); }, false);
    // The first read. A QCoro task starts running when it is called and goes on after its handle
    // is dropped, so the constructor returns while the read is still waiting.
    reload();
}

// Reads all consignments, filters them into m_queue and redraws. Calls may overlap, for example a
// pull to refresh during the first read. Each call takes a number, and only the newest one may
// change the page when it finishes.
QCoro::Task<> ExporterConsignmentReviewsScreen::reload()
{
    // Members are used directly up to the co_await and only through self after it, because the
    // screen may be gone when the coroutine resumes.
    QPointer<ExporterConsignmentReviewsScreen> self(this);
    AppState *state = &m_state;
    // With two reads running, the first holds 1 and the second holds 2, which is also
    // m_generation. If read 1 finishes last or first, 1 differs from 2 and its result is dropped,
    // so an older answer can't overwrite a newer one.
    const quint64 generation = ++m_generation;
    m_loading = true;
    render();
    QList<ConsignmentRecord> records;
    std::exception_ptr failure = co_await Awaited::failureOf(state->loadExporterConsignments(), records);
    // self is tested first because the comparison reads through it. A superseded read leaves
    // m_loading set and emits nothing; the newer read clears the flag and emits reloaded() itself.
    if (!self || generation != self->m_generation)
        co_return;
    // The queue and the error are both emptied before the outcome is known, so a failure never
    // shows beside old records and a success never keeps an old message.
    self->m_loading = false;
    self->m_queue.clear();
    self->m_error.clear();
    if (failure) {
        self->m_error = ExporterErrors::shortText(failure);
    } else {
        // The status must really be a string equal to readyForApproval. A missing status is an
        // invalid QVariant and a number has another type, so such records are left out instead of
        // being converted. The order of the read is kept.
        for (const ConsignmentRecord &record : records)
            if (record.value(QStringLiteral("status")).typeId() == QMetaType::QString
                && record.value(QStringLiteral("status")).toString() == QLatin1String(ConsignmentStatus::readyForApproval))
                self->m_queue.append(record);
    }
    // Drawing comes before the signal, so a listener to reloaded() finds the new cards or the
    // error card already in the list.
    self->render();
    Q_EMIT self->reloaded();
}

// Opens the review page and waits for it, then reads the queue again whatever the page returned. A
// decision made there changes the status, and the record would otherwise stay listed. The record
// is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<> ExporterConsignmentReviewsScreen::openReview(ConsignmentRecord record)
{
    QPointer<ExporterConsignmentReviewsScreen> self(this);
    const QString id = ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id")));
    QVariantMap values;
    values.insert(QStringLiteral("consignmentId"), id);
    const QString pageClass = QStringLiteral("ExporterConsignmentReviewScreen");
    QCoro::Task<QVariant> review = ExporterPageOpening::pushClassForResult(this, pageClass, values);
    co_await review;
    // The screen may have been destroyed while the review page was open, and then there is no
    // queue left to read again.
    if (self)
        co_await self->reload();
}

// Draws exactly one state, tested in this order: loading, failure, empty, cards. Loading comes
// first because m_queue and m_error still hold the previous read's outcome while a new one runs.
// Failure comes before empty because a failed read also leaves m_queue empty.
void ExporterConsignmentReviewsScreen::render()
{
    if (m_loading) {
        m_list->setChildren({ConsignmentWidgets::loadingBox(QString())});
        return;
    }
    if (!m_error.isEmpty()) {
        // Reading again is a pull down.
        m_list->setChildren({ConsignmentWidgets::emptyStateCard(QStringLiteral("reviewsLoadFailed"), QStringLiteral("cloud_off"),
                                                                QStringLiteral("Reviews could not be loaded"), m_error)});
        return;
    }
    if (m_queue.isEmpty()) {
        m_list->setChildren({ConsignmentWidgets::emptyStateCard(
            QStringLiteral("reviewsEmpty"), QStringLiteral("check_circle"), QStringLiteral("No consignments awaiting review"),
            QStringLiteral("When dispatch staff submit export readiness, approved consignments appear here for your review."))});
        return;
    }
    const int n = int(m_queue.size());
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("reviewsBanner"));
    banner->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the object as well as the class. QLabel derives from QFrame, so a bare
    // QFrame rule would also draw the border and background on the labels inside. The name must
    // match the objectName set above, or the style is lost.
    banner->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#reviewsBanner { background: %green50; border: 1px solid %green200; border-radius: 14px; }")));
    auto *row = Kit::row(banner, {16, 12, 16, 12}, 10);
    row->addWidget(Kit::iconLabel(QStringLiteral("shield"), 20, QColor::fromRgba(AppTheme::Palette::green700), banner));
    // Only a count of one drops the plural ending: 1 gives "1 consignment ready for manager
    // review." and 3 gives "3 consignments ready for manager review." Zero never gets here, since
    // the empty state has returned already.
    QLabel *text =
        Kit::text(QString::number(n) + QStringLiteral(" consignment") + (n == 1 ? QString() : QStringLiteral("s")) +
                      QStringLiteral(" ready for manager review."),
                  {14, 700, QColor::fromRgba(AppTheme::Palette::green700)}, banner, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("reviewsBannerText"));
    row->addWidget(text, 1);
    QList<QWidget *> cards;
    for (const ConsignmentRecord &record : m_queue)
        cards.append(buildCard(record));
    m_list->setChildren({banner, ExporterResponsiveLayout::cardGrid(cards, 400)});
}

// Builds one card from a record of m_queue. The "Awaiting review" pill is fixed text, which holds
// because reload() lets only records ready for approval into the queue. Another status in the
// queue would need the pill to depend on the record.
QWidget *ExporterConsignmentReviewsScreen::buildCard(const ConsignmentRecord &record)
{
    auto *card = new ConsignmentWidgets::TapCard;
    card->setObjectName(QStringLiteral("reviewCard"));
    // Puts the id on the widget as a dynamic property, so a card can be told from its siblings,
    // which all share the object name "reviewCard".
    card->setProperty("consignmentId", ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id"))));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#reviewCard { background: %white; border: 1px solid %slate200; border-radius: 16px; }")));
    auto *column = Kit::column(card, {16, 16, 16, 16}, 8);
    auto *top = new QHBoxLayout;
    auto *names = Kit::column(nullptr, 2);
    names->addWidget(Kit::text(
        ExporterValues::textOr(record.value(QStringLiteral("buyer_organization_name")), QStringLiteral("Buyer")),
        {16, 700}, card, Kit::TextLook::body));
    names->addWidget(Kit::text(
        ExporterValues::textOr(record.value(QStringLiteral("consignment_number")), QStringLiteral("Consignment")),
        {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body));
    top->addLayout(names, 1);
    top->addWidget(Kit::pill(QStringLiteral("Awaiting review"), QColor::fromRgba(AppTheme::Palette::green700),
                             QColor::fromRgba(AppTheme::Palette::green100), card),
                   0, Qt::AlignTop);
    column->addLayout(top);
    // Grade and contracted quantity share one line. A missing grade becomes the dash from
    // reviewText, so the separator always has something on its left.
    QLabel *line = Kit::text(reviewText(record, "coffee_grade") + QStringLiteral(" \u00B7 ") +
                                 ConsignmentFormats::quantity(record.value(QStringLiteral("contracted_quantity_kg"))) +
                                 QStringLiteral(" kg"),
                             {13, 700}, card, Kit::TextLook::body);
    line->setObjectName(QStringLiteral("reviewCardGrade"));
    column->addWidget(line);
    if (record.contains(QStringLiteral("container_number"))) {
        QLabel *container = Kit::text(
            QStringLiteral("Container ") + ExporterValues::plainText(record.value(QStringLiteral("container_number"))),
            {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
        container->setObjectName(QStringLiteral("reviewCardContainer"));
        column->addWidget(container);
    }
    auto *bottom = new QHBoxLayout;
    if (ExporterValues::hasText(record.value(QStringLiteral("ready_for_review_at")))) {
        QLabel *submitted =
            Kit::text(QStringLiteral("Submitted ") +
                          ConsignmentFormats::date(record.value(QStringLiteral("ready_for_review_at"))),
                      {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body);
        submitted->setObjectName(QStringLiteral("reviewCardSubmitted"));
        bottom->addWidget(submitted, 1);
    } else {
        // Without a submission date the stretch takes the label's place, which keeps the "Review"
        // pill at the right edge in both cases.
        bottom->addStretch(1);
    }
    bottom->addWidget(ConsignmentWidgets::actionPill(QStringLiteral("Review"), card));
    column->addLayout(bottom);
    QPointer<ExporterConsignmentReviewsScreen> self(this);
    // The record is captured by copy, so the tap doesn't depend on m_queue, which reload() clears
    // and refills. openReview() then makes its own copy for the time it waits.
    connect(card, &ConsignmentWidgets::TapCard::tapped, this, [self, record] {
        if (self)
            self->openReview(record);
    });
    return card;
}

// ---- One consignment ----

ExporterConsignmentReviewScreen::ExporterConsignmentReviewScreen(AppState &state, QString consignmentId, QWidget *parent)
    : QWidget(parent), m_state(state), m_consignmentId(std::move(consignmentId))
{
    setObjectName(QStringLiteral("exporterConsignmentReviewScreen"));
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, QStringLiteral("Review consignment"), {},
                                                                          QStringLiteral("Manager approval")))
        layout->addWidget(bar);
    m_list = ExporterResponsiveLayout::constrainedListView(this, {});
    layout->addWidget(m_list, 1);

    // The bar sits below the list in the page layout instead of inside it, so the two answers stay
    // in view while the sections scroll.
    m_actionBar = ExporterResponsiveLayout::footerBar(QStringLiteral("reviewActionBar"), this);
    auto *bar = Kit::row(m_actionBar, {24, 12, 24, 12}, 12);
    m_returnButton = Kit::secondaryButton(QStringLiteral("Return"), m_actionBar);
    m_returnButton->setObjectName(QStringLiteral("reviewReturnButton"));
    m_approveButton = Kit::primaryButton(QStringLiteral("Approve"), m_actionBar);
    m_approveButton->setObjectName(QStringLiteral("reviewApproveButton"));
    m_approveButton->setIcon(ShellIcon::icon(QStringLiteral("check_circle"), 18, Qt::white));
    // The small spinner "Approve" shows while a decision is being sent.
    m_approveSpinner = ConsignmentWidgets::savingSpinner(m_approveButton, QStringLiteral("reviewApproveSpinner"));
    bar->addWidget(m_returnButton, 1);
    bar->addWidget(m_approveButton, 1);
    // Hidden until render() finds a loaded bundle that may be reviewed; no decision can be pressed
    // before the manager has something to read.
    m_actionBar->hide();
    layout->addWidget(m_actionBar);
    QPointer<ExporterConsignmentReviewScreen> self(this);
    connect(m_returnButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->returnForRevision();
    });
    connect(m_approveButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->approve();
    });
    // Comes last because reload() calls render() before its first wait, and render() uses both
    // m_list and m_actionBar.
    reload();
}

// Loads everything the page shows into m_bundle. Whether m_bundle holds a value is what render()
// later uses to choose between the sections and the error message.
QCoro::Task<> ExporterConsignmentReviewScreen::reload()
{
    QPointer<ExporterConsignmentReviewScreen> self(this);
    AppState *state = &m_state;
    m_loading = true;
    render();
    // Optional, so that "nothing loaded" stays distinct from a bundle whose lists are empty; the
    // latter is a valid consignment with no allocations or documents.
    std::optional<ConsignmentReviewBundle> bundle;
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->loadExporterConsignmentReview(m_consignmentId), bundle);
    if (!self)
        co_return;
    self->m_loading = false;
    self->m_bundle = bundle;
    // Set on both outcomes, so a message from an earlier failed read doesn't outlive a success.
    self->m_error = failure ? ExporterErrors::shortText(failure) : QString();
    self->render();
    Q_EMIT self->reloaded();
}

// Shows the loading box, the error or the sections, and decides with them whether the answer bar
// is visible.
void ExporterConsignmentReviewScreen::render()
{
    // The order matters: m_bundle is tested before canReview is read through it. The loading test
    // hides the bar even if an earlier bundle is still held, so a decision isn't taken on details
    // that are being read again.
    m_actionBar->setVisible(!m_loading && m_bundle && m_bundle->canReview);
    if (m_loading) {
        m_list->setChildren({ConsignmentWidgets::loadingBox(QString())});
        return;
    }
    if (!m_bundle) {
        QLabel *error = Kit::centredMessage(m_error);
        error->setObjectName(QStringLiteral("reviewLoadError"));
        m_list->setChildren({ExporterResponsiveLayout::wrapFormBody(this, error)});
        return;
    }
    m_list->setChildren(
        {ExporterResponsiveLayout::wrapFormBody(this, ConsignmentWidgets::sectionColumn(buildSections(), 16))});
}

// Needs a loaded m_bundle, which render() checks before it calls this. It returns the sections
// from top to bottom and sectionColumn lays them out. The references into the bundle are good only
// during this call, so anything a click uses later must be copied.
QList<QWidget *> ExporterConsignmentReviewScreen::buildSections()
{
    const ConsignmentReviewBundle &bundle = *m_bundle;
    QList<QWidget *> sections;
    if (!bundle.canReview)
        sections.append(reviewStatusBanner(bundle.consignment));

    const QVariantMap &contract = bundle.contract;
    QFrame *sales = ConsignmentWidgets::sectionCard(QStringLiteral("reviewSalesContract"), QStringLiteral("Sales contract"),
                                  QStringLiteral("Buyer terms and coffee specification reserved for this consignment."));
    // The number comes from the consignment itself, while the other rows of this section come from
    // the contract map.
    reviewAddRow(sales, QStringLiteral("Consignment"), reviewText(bundle.consignment, "consignment_number"));
    reviewAddRow(sales, QStringLiteral("Buyer"), reviewText(contract, "buyer_organization_name"));
    reviewAddRow(sales, QStringLiteral("Grade"), reviewText(contract, "coffee_grade"));
    reviewAddRow(sales, QStringLiteral("Quantity"),
                 ConsignmentFormats::quantity(contract.value(QStringLiteral("contracted_quantity_kg"))) + QStringLiteral(" kg"));
    reviewAddRow(sales, QStringLiteral("Unit price"),
                 ConsignmentFormats::price(contract.value(QStringLiteral("unit_price")),
                                           ExporterValues::plainText(contract.value(QStringLiteral("currency_code")))));
    reviewAddRow(sales, QStringLiteral("Delivery"), ConsignmentFormats::date(contract.value(QStringLiteral("delivery_date"))));
    reviewAddRow(sales, QStringLiteral("Payment deadline"),
                 ConsignmentFormats::date(contract.value(QStringLiteral("payment_deadline"))));
    sections.append(sales);

    const ConsignmentRecord &c = bundle.consignment;
    QFrame *logistics = ConsignmentWidgets::sectionCard(QStringLiteral("reviewLogistics"), QStringLiteral("Shipping logistics"),
                                      QStringLiteral("Container, carrier, and customs references submitted with readiness."));
    reviewAddRow(logistics, QStringLiteral("Container"), reviewText(c, "container_number"));
    reviewAddRow(logistics, QStringLiteral("Seal"), reviewText(c, "seal_number"));
    reviewAddRow(logistics, QStringLiteral("Carrier"), reviewText(c, "carrier_name"));
    reviewAddRow(logistics, QStringLiteral("Destination port"), reviewText(c, "destination_port"));
    reviewAddRow(logistics, QStringLiteral("Customs reference"), reviewText(c, "customs_clearance_reference"));
    // Notes are optional, so their row is left out when empty. The rows above stay and show a
    // dash, which lets the manager see that a seal or customs reference was not given.
    const QString notes = ExporterValues::plainText(c.value(QStringLiteral("readiness_notes")));
    if (!notes.isEmpty())
        reviewAddRow(logistics, QStringLiteral("Notes"), notes);
    sections.append(logistics);

    QFrame *allocations = ConsignmentWidgets::sectionCard(QStringLiteral("reviewAllocations"), QStringLiteral("Inventory allocations"),
                                        QStringLiteral("Lots reserved from export warehouse stock for this consignment."));
    if (bundle.allocations.isEmpty())
        Kit::columnOf(allocations)
            ->addWidget(Kit::text(QStringLiteral("No allocation lines recorded."),
                                  {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, allocations,
                                  Kit::TextLook::body));
    for (const QVariantMap &line : bundle.allocations) {
        auto *entry = Kit::styledFrame(allocations, QStringLiteral("reviewAllocationLine"), AppTheme::sheet(QStringLiteral("QFrame#reviewAllocationLine { background: %slate50; border-radius: 10px; }")));
        auto *entryColumn = Kit::column(entry, {12, 10, 12, 10}, 4);
        auto *titleRow = new QHBoxLayout;
        QLabel *title =
            Kit::text(ExporterLotDisplay::allocationPrimaryTitle(line), {14, 700}, entry, Kit::TextLook::body);
        title->setObjectName(QStringLiteral("allocationTitle"));
        titleRow->addWidget(title, 1);
        // The chip appears only for a grade with text; otherwise the title has the row to itself.
        // The chip gets the raw value, not text prepared here.
        if (ExporterValues::hasText(line.value(QStringLiteral("coffee_grade"))))
            titleRow->addWidget(new ExporterGradeChip(line.value(QStringLiteral("coffee_grade")), entry));
        entryColumn->addLayout(titleRow);
        const QString subtitle = ExporterLotDisplay::allocationSubtitle(line);
        if (!subtitle.isEmpty())
            entryColumn->addWidget(Kit::text(subtitle, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, entry,
                                             Kit::TextLook::body));
        Kit::columnOf(allocations)->addWidget(entry);
    }
    sections.append(allocations);

    QFrame *documents = ConsignmentWidgets::sectionCard(QStringLiteral("reviewDocuments"), QStringLiteral("Export documents"),
                                      QStringLiteral("Private attachments submitted with document references."));
    if (bundle.documents.isEmpty())
        Kit::columnOf(documents)->addWidget(Kit::text(QStringLiteral("No documents attached."),
                                                    {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, documents,
                                                    Kit::TextLook::body));
    QPointer<ExporterConsignmentReviewScreen> self(this);
    for (const QVariantMap &document : bundle.documents) {
        auto *tile = new QFrame(documents);
        tile->setObjectName(QStringLiteral("documentTile"));
        tile->setProperty("title", ConsignmentDocuments::tileTitle(document));
        tile->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#documentTile { background: %slate50; border: 1px solid %slate200; border-radius: 10px; }")));
        auto *row = Kit::row(tile, {12, 10, 8, 10}, 10);
        row->addWidget(
            Kit::iconLabel(QStringLiteral("description"), 22, QColor::fromRgba(AppTheme::Palette::slate600), tile), 0,
            Qt::AlignTop);
        auto *texts = Kit::column(nullptr, 2);
        QLabel *title = Kit::text(ConsignmentDocuments::tileTitle(document), {14, 700}, tile, Kit::TextLook::body);
        title->setObjectName(QStringLiteral("documentTitle"));
        texts->addWidget(title);
        texts->addWidget(Kit::text(reviewText(document, "document_reference"),
                                   {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, tile,
                                   Kit::TextLook::body));
        const QString filename = ExporterValues::plainText(document.value(QStringLiteral("original_filename")));
        if (!filename.isEmpty())
            texts->addWidget(Kit::text(filename, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, tile,
                                       Kit::TextLook::body));
        row->addLayout(texts, 1);
        // Only a document with a storage path can be opened. One that was recorded by reference
        // alone still gets its tile, but without the button.
        if (!ExporterValues::plainText(document.value(QStringLiteral("storage_path"))).isEmpty()) {
            auto *open = new QToolButton(tile);
            open->setObjectName(QStringLiteral("documentOpenButton"));
            open->setToolTip(QStringLiteral("Open attachment"));
            open->setIcon(
                ShellIcon::icon(QStringLiteral("open_in_new"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
            open->setAutoRaise(true);
            // The document is copied into the handler because the loop variable refers into
            // m_bundle, which a reload replaces. With the tile as context, the connection ends
            // when the tile is destroyed.
            connect(open, &QToolButton::clicked, tile, [self, document] {
                if (self)
                    self->openDocument(document);
            });
            row->addWidget(open, 0, Qt::AlignVCenter);
        }
        Kit::columnOf(documents)->addWidget(tile);
    }
    sections.append(documents);
    return sections;
}

// Switches the page between idle and sending. The flag and the buttons change together: approve()
// and returnForRevision() give up while m_saving is set, and the disabled buttons show why. The
// icon is removed while saving because the spinner is shown on the same button.
void ExporterConsignmentReviewScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_returnButton->setEnabled(!saving);
    m_approveButton->setEnabled(!saving);
    m_approveButton->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Approve"));
    m_approveButton->setIcon(saving ? QIcon() : ShellIcon::icon(QStringLiteral("check_circle"), 18, Qt::white));
    m_approveSpinner->setVisible(saving);
}

// Hides QWidget::close(), which is not virtual. Calling close() on this class leaves the page
// through navigation, while a call through a QWidget pointer still closes the widget the usual
// way.
void ExporterConsignmentReviewScreen::close()
{
    SafeNavigation::popOrReplace(this);
}

// Asks for confirmation and sends the approval only after a clear yes. Saving is switched on in
// sendDecision(), not here, so cancelling the dialog leaves the page as it was.
QCoro::Task<> ExporterConsignmentReviewScreen::approve()
{
    if (m_saving)
        co_return;
    QPointer<ExporterConsignmentReviewScreen> self(this);
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Approve for dispatch?");
    options.desktopMaxWidth = 460;
    options.expandBody = false;
    // Captures nothing from the page, so the builder doesn't rely on the page's lifetime. The
    // answer travels back through the modal as a QVariant.
    ResponsiveModal::BodyBuilder body = [](ResponsiveModal *modal) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("approveConfirmBody"));
        auto *column = Kit::column(box, {20, 4, 20, 20}, 16);
        column->addWidget(Kit::text(QStringLiteral("This confirms shipping logistics and export documents are "
                                                   "acceptable. The consignment will move to approved for dispatch."),
                                    {14, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, box,
                                    Kit::TextLook::body));
        QPushButton *cancel = Kit::textButton(QStringLiteral("Cancel"), box);
        cancel->setObjectName(QStringLiteral("approveConfirmCancel"));
        QPushButton *ok = Kit::primaryButton(QStringLiteral("Approve"), box);
        ok->setObjectName(QStringLiteral("approveConfirmOk"));
        Kit::addAnswerRow(column, modal, cancel, ok);
        return box;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, std::move(body), options);
    // No answer means the dialog was left without a choice. The type is checked as well as the
    // value because QVariant::toBool() converts other types; a string such as "yes" would count as
    // true. Only a real bool true goes on.
    if (!self || !answer || answer->typeId() != QMetaType::Bool || !answer->toBool())
        co_return;
    const QString approved = QStringLiteral("Consignment approved for dispatch.");
    // An approval carries no reason, so nullopt is passed instead of an empty string.
    co_await self->sendDecision(true, std::nullopt, approved);
}

// The dialog yields either a reason that passed its length check or nothing, so no second check is
// needed here. Leaving the dialog sends nothing and changes nothing on the page.
QCoro::Task<> ExporterConsignmentReviewScreen::returnForRevision()
{
    if (m_saving)
        co_return;
    QPointer<ExporterConsignmentReviewScreen> self(this);
    const std::optional<QString> reason = co_await showReturnReasonDialog(this);
    if (!self || !reason)
        co_return;
    const QString returned = QStringLiteral("Consignment returned to dispatch staff for revision.");
    co_await self->sendDecision(false, reason, returned);
}

// The shared path for both decisions. The reason and the success text are taken by value because
// they are used across the wait. Success leaves the page; failure keeps it open with the same
// details so that the manager can try again.
QCoro::Task<> ExporterConsignmentReviewScreen::sendDecision(bool approve, std::optional<QString> reason,
                                                            QString successText)
{
    QPointer<ExporterConsignmentReviewScreen> self(this);
    AppState *state = &m_state;
    const QString consignmentId = m_consignmentId;
    // Set before the request starts, so a second press can't send another decision while this one
    // is on its way.
    setSaving(true);
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->reviewExporterConsignment(approve, consignmentId, reason));
    if (!self)
        co_return;
    if (failure) {
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
        // Gives the buttons back. Without this the page would stay locked in "Saving..." after a
        // failed request.
        self->setSaving(false);
        co_return;
    }
    exporterNotice(self, successText, Kit::Tone::success);
    self->setSaving(false);
    // Closing comes last, after the notice and the reset, because the page may not survive it.
    // Nothing may touch self after this call.
    self->close();
}

// Asks for a signed link to the stored attachment and opens it. The link is requested anew for
// each press and isn't kept, so a later press doesn't depend on an earlier link. The map is taken
// by value to stay valid during the wait.
QCoro::Task<> ExporterConsignmentReviewScreen::openDocument(QVariantMap document)
{
    QPointer<ExporterConsignmentReviewScreen> self(this);
    AppState *state = &m_state;
    const QString path = ExporterValues::plainText(document.value(QStringLiteral("storage_path")));
    // The tile offers no button for an empty path, but the method checks for itself so that
    // another caller gets a notice instead of a request with no path.
    if (path.isEmpty()) {
        exporterNotice(this, QStringLiteral("This document has no stored attachment."), Kit::Tone::neutral);
        co_return;
    }
    // Stays nullopt when the record has no id text, so the service can tell "no id" from an empty
    // one.
    std::optional<QString> documentId;
    if (ExporterValues::hasText(document.value(QStringLiteral("exporter_consignment_document_id"))))
        documentId = ExporterValues::plainText(document.value(QStringLiteral("exporter_consignment_document_id")));
    const std::optional<QString> title = ConsignmentDocuments::viewerTitle(document);
    QString link;
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->createExporterConsignmentDocumentSignedUrl(path, documentId, title), link);
    if (!self)
        co_return;
    if (failure) {
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::neutral);
        co_return;
    }
    // Only the two unsuccessful outcomes speak up. A refused link and a failed opening get
    // different messages, because in the first case the link was turned down and in the second the
    // opening itself did not work.
    const UrlOpener::Outcome outcome = UrlOpener::openSafely(QUrl(link));
    if (outcome == UrlOpener::Outcome::refused)
        exporterNotice(self, UrlOpener::refusalText(), Kit::Tone::neutral);
    else if (outcome == UrlOpener::Outcome::failed)
        exporterNotice(self, QStringLiteral("Could not open the document."), Kit::Tone::neutral);
}

// ---- Return reason ----

QCoro::Task<std::optional<QString>> showReturnReasonDialog(QWidget *context)
{
    // A free function that keeps nothing of the page: context is only handed to the modal. The
    // caller must check its own page after awaiting the result. The result is a trimmed reason of
    // at least five characters, or nullopt when the dialog was left.
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Return for revision");
    options.desktopMaxWidth = 520;
    options.expandBody = false;
    ResponsiveModal::BodyBuilder body = [](ResponsiveModal *modal) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("returnReasonDialog"));
        auto *column = Kit::column(box, {20, 4, 20, 20}, 10);
        column->addWidget(
            Kit::text(QStringLiteral("Explain what dispatch staff must correct before resubmitting readiness."),
                      {14, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, box, Kit::TextLook::body));
        column->addWidget(Kit::text(QStringLiteral("Return reason"),
                                    {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, box,
                                    Kit::TextLook::bodyLine));
        auto *field = new QPlainTextEdit(box);
        field->setObjectName(QStringLiteral("returnReasonField"));
        field->setPlaceholderText(QStringLiteral("e.g. Packing list reference does not match invoice."));
        // Tab moves on to the buttons. By default QPlainTextEdit would insert a tab character and
        // hold the keyboard focus in the field.
        field->setTabChangesFocus(true);
        const QFontMetrics metrics(field->font());
        // The height follows the font: with a line spacing of 17 it is 17 * 4 + 18 = 86 pixels. It
        // is fixed, so longer text scrolls inside the field instead of growing the dialog.
        field->setFixedHeight(metrics.lineSpacing() * 4 + 18);
        column->addWidget(field);
        QLabel *error =
            Kit::text(QString(), {12, 400, QColor::fromRgba(AppTheme::Palette::red700)}, box, Kit::TextLook::body);
        error->setObjectName(QStringLiteral("returnReasonError"));
        error->hide();
        column->addWidget(error);
        // Once a reason is typed, a press beside the dialog no longer throws it away.
        QObject::connect(field, &QPlainTextEdit::textChanged, modal, [modal] { modal->setDismissible(false); });
        // Takes the complaint away at the first edit after it appeared, even if the text is still
        // too short. The length is judged again only when "Return" is pressed.
        QObject::connect(field, &QPlainTextEdit::textChanged, error, [error] {
            if (error->isVisible()) {
                error->clear();
                error->hide();
            }
        });
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        QPushButton *cancel = Kit::textButton(QStringLiteral("Cancel"), box);
        cancel->setObjectName(QStringLiteral("returnReasonCancel"));
        QPushButton *send = Kit::primaryButton(QStringLiteral("Return"), box);
        send->setObjectName(QStringLiteral("returnReasonSubmit"));
        QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        QObject::connect(send, &QPushButton::clicked, modal, [modal, field, error] {
            // Trimming comes before counting, so spaces and line breaks at the ends don't help: "
            // late  " becomes "late", 4 characters, and is refused, while "Wrong seal" has 10 and
            // passes. The trimmed text is also what gets sent.
            const QString reason = field->toPlainText().trimmed();
            if (reason.size() < 5) {
                error->setText(QStringLiteral("Enter a return reason of at least five characters."));
                error->show();
                // The error label was hidden and took no room; now that it is shown, the modal has
                // to be fitted to the taller body.
                modal->refit();
                return;
            }
            // Closes with a QString, the type the check after the wait looks for. Changing the
            // type here would make every reason look like a cancelled dialog.
            modal->closeWith(reason);
        });
        buttons->addWidget(cancel);
        buttons->addWidget(send);
        column->addLayout(buttons);
        // The box isn't on screen yet while the builder runs, so the focus is set on the next turn
        // of the event loop. With the field as context, the call is dropped if the dialog is gone
        // by then.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        return box;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(context, std::move(body), options);
    // Cancelling gives no string answer and ends as nullopt. The type is tested because toString()
    // would turn other values into text, for example a bool into "true", which would then be sent
    // as the reason.
    if (!answer || answer->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer->toString();
}
