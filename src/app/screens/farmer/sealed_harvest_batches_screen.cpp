/*
 * Shows sealed harvest batches as a filterable list of cards and opens a passport dialog for a
 * chosen batch. The search field, menus and reset buttons write to m_filter and then call
 * render(), which reads the batches from the app state, refills the menus, regroups the list and
 * picks the empty page or the list. The same render() runs when the state notifies its listener
 * and when a resize changes the column count. Clicks reach the cards through an event filter on
 * the list viewport, because cards are painted by a delegate and are not widgets. PDF sharing runs
 * in coroutines that may outlive the screen.
 */
#include "screens/farmer/sealed_harvest_batches_screen.h"

#include "l10n/counted_nouns.h"
#include "navigation/screen_navigation.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/farmer/sealed_batch_list.h"
#include "services/app_state.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/qr_view.h"
#include "widgets/scroll_slack.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Builds a flat 36 by 36 icon button that shows no caption, so the tooltip is its only
// explanation. The caller connects the click.
QToolButton *sealedIconButton(const QString &icon, const QString &tip, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(AppIcon::icon(icon, 18, QColor(AppTheme::Palette::slate600)));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    return b;
}

// Adds one label and value line to the passport panel. The value takes the spare width and wraps,
// so long plot or variety names grow downwards.
void sealedMetadataRow(QVBoxLayout *column, const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->addWidget(Kit::text(label, {13, 500, QColor(AppTheme::Palette::slate500)}, parent, Kit::TextLook::bodyRich));
    QLabel *v = Kit::text(value, {13, 700, QColor(AppTheme::Palette::slate900)}, parent, Kit::TextLook::bodyRich);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setWordWrap(true);
    v->setObjectName(QStringLiteral("passportValue"));
    // The value labels share one object name, so this property is what tells one row's value from
    // another's.
    v->setProperty("label", label);
    row->addWidget(v, 1);
    column->addLayout(row);
}

// Only an effective status of exactly "sealed" gives the green badge; any other status is blue.
// The wording comes from SealedBatches::statusBadge, so colour and text are chosen separately.
QLabel *sealedStatusBadge(const BatchItem &batch, QWidget *parent)
{
    const bool sealed = batch.effectiveStatus() == QLatin1String("sealed");
    const QColor color = sealed ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::blue600);
    QLabel *badge = Kit::chip(SealedBatches::statusBadge(batch), color, Kit::tint(color), parent, Kit::ChipLook::softTag);
    badge->setObjectName(QStringLiteral("passportStatusBadge"));
    return badge;
}

} // namespace

// Builds the widgets once; later changes go through render(). The state is kept by reference and
// is used again in the destructor, so it must outlive the screen. The order matters towards the
// end: the first search text and the state listener both lead to render(), which touches the
// menus, the model and both body pages.
SealedHarvestBatchesScreen::SealedHarvestBatchesScreen(AppState &state, bool isTabRoot, const QString &initialSearch,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_isTabRoot(isTabRoot)
{
    setObjectName(QStringLiteral("SealedHarvestBatchesScreen"));
    auto *outerColumn = Kit::column(this, {0, 0, 0, 0}, 0);
    // A tab root has nothing to go back to, so the bar with the back button exists only when the
    // screen was opened as a page of its own.
    if (!isTabRoot) {
        QPushButton *back = nullptr;
        const Kit::TopBar top = Kit::topBar(QStringLiteral("Sealed Harvest Batches"), this,
                                            {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
        QFrame *bar = top.bar;
        back = top.back;
        bar->setObjectName(QStringLiteral("sealedAppBar"));
        back->setObjectName(QStringLiteral("sealedBackButton"));
        connect(back, &QPushButton::clicked, this, [this] { ScreenNavigation::popIfPossible(this); });
        outerColumn->addWidget(bar);
    }
    auto *centre = Kit::row(nullptr, {16, 12, 16, 0});
    outerColumn->addLayout(centre, 1);
    auto *content = new QWidget(this);
    // With the 16 px side margins, the content stops growing once the screen is wider than 1140 +
    // 32 = 1172 px.
    content->setMaximumWidth(1140);
    centre->addWidget(content, 1);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 12);

    // Title bar.
    auto *title = new QHBoxLayout;
    auto *titleText = new QVBoxLayout;
    titleText->addWidget(
        Kit::text(QStringLiteral("Sealed Batches & QR"), {20, 800, QColor(AppTheme::Palette::slate900)}, content, Kit::TextLook::bodyRich));
    // The chip starts empty; render() fills it from the full batch list.
    m_headerChip = Kit::chip(QString(), QColor(AppTheme::Palette::green800), QColor(AppTheme::Palette::green100), content, Kit::ChipLook::softTag);
    m_headerChip->setObjectName(QStringLiteral("sealedHeaderChip"));
    titleText->addWidget(m_headerChip, 0, Qt::AlignLeft);
    title->addLayout(titleText, 1);
    QPushButton *log = Kit::iconCaptionButton(QStringLiteral("Log Harvest"), AppTheme::Role::primaryButton, QStringLiteral("add_circle"), content);
    log->setObjectName(QStringLiteral("sealedLogHarvestButton"));
    connect(log, &QPushButton::clicked, this, [this] {
        // As a tab the screen switches the desktop view in the app state, while as a separate page
        // it opens a route on top of itself.
        if (m_isTabRoot)
            m_state.setFarmerDesktopView(FarmerDesktopView::harvestLedger);
        else
            ScreenNavigation::openRoute(this, QStringLiteral("/harvest_ledger"));
    });
    title->addWidget(log, 0, Qt::AlignTop);
    column->addLayout(title);

    // Filter bar.
    auto *filters = Kit::row(nullptr, 8);
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("sealedSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search batch ID, plot, commodity..."));
    m_search->setMinimumHeight(42);
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor(AppTheme::Palette::slate400)), QLineEdit::LeadingPosition);
    // textChanged fires for typing and for setText() and clear() in code alike, so each change of
    // the field's text reaches the filter through here.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter.search = text;
        render();
    });
    filters->addWidget(m_search, 1);
    m_clear = sealedIconButton(QStringLiteral("close"), QStringLiteral("Clear"), "sealedSearchClear", content);
    connect(m_clear, &QToolButton::clicked, this, [this] { setSearch(QString()); });
    filters->addWidget(m_clear);
    m_commodity = new QComboBox(content);
    m_commodity->setObjectName(QStringLiteral("sealedCommodityFilter"));
    m_commodity->setMinimumHeight(42);
    // activated is emitted only when the user picks an entry. renderMenus() clears and refills
    // this box on each render, and a signal that also follows changes made in code would call back
    // into render() from there.
    connect(m_commodity, &QComboBox::activated, this,
            [this](int index) { setCommodityFilter(m_commodity->itemData(index).toString()); });
    filters->addWidget(m_commodity);
    m_status = new QComboBox(content);
    m_status->setObjectName(QStringLiteral("sealedStatusFilter"));
    m_status->setMinimumHeight(42);
    // The second argument is the value the filter stores; the first is only what the user reads.
    // Lookups in renderMenus() go by the stored value, so a caption can change freely but the
    // value can't.
    m_status->addItem(QStringLiteral("All Statuses"), QStringLiteral("All"));
    m_status->addItem(QStringLiteral("Sealed"), QStringLiteral("sealed"));
    m_status->addItem(QStringLiteral("Dispatched"), QStringLiteral("dispatched"));
    connect(m_status, &QComboBox::activated, this, [this](int index) { setStatusFilter(m_status->itemData(index).toString()); });
    filters->addWidget(m_status);
    m_reset = sealedIconButton(QStringLiteral("refresh"), QStringLiteral("Reset Filters"), "sealedResetFilters", content);
    connect(m_reset, &QToolButton::clicked, this, [this] { resetFilters(); });
    filters->addWidget(m_reset);
    column->addLayout(filters);

    // Body.
    m_body = new QStackedWidget(content);
    // The page is created without a parent; adding it to the stack below hands over its ownership.
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("sealedEmptyState"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(Kit::iconTile(QStringLiteral("inventory_box"), 56, QColor(AppTheme::Palette::slate400), QColor(AppTheme::Palette::slate100), m_empty, true), 0,
                           Qt::AlignHCenter);
    m_emptyText = Kit::text(QString(), {15, 600, QColor(AppTheme::Palette::slate700)}, m_empty, Kit::TextLook::bodyRich);
    m_emptyText->setObjectName(QStringLiteral("sealedEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    // Shown by render() only while a filter is active, since resetting can't help when there are
    // no batches at all.
    m_emptyReset = Kit::iconCaptionButton(QStringLiteral("Reset filters"), AppTheme::Role::secondaryButton, QString(), m_empty);
    m_emptyReset->setObjectName(QStringLiteral("sealedEmptyReset"));
    connect(m_emptyReset, &QPushButton::clicked, this, [this] { resetFilters(); });
    emptyColumn->addWidget(m_emptyReset, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    m_body->addWidget(m_empty);

    m_model = new SealedBatchListModel(this);
    m_view = new QListView;
    m_view->setObjectName(QStringLiteral("sealedBatchList"));
    Kit::setUpCardList(m_view, m_model, new SealedBatchCardDelegate(m_view));
    m_view->setMouseTracking(true);
    // Header rows and card rows differ in height (44 px against at least the 178 px of a card), so
    // the view must ask for the size of each row instead of reusing that of the first.
    m_view->setUniformItemSizes(false);
    // The viewport, not the list view itself, receives the mouse events and has the width that
    // decides the columns, so the filter sits there.
    m_view->viewport()->installEventFilter(this);
    // Cards whose lines wrap beside a bar are taller there: no bar stays once they fit.
    ScrollSlack::dropIdleBar(m_view);
    m_body->addWidget(m_view);
    column->addWidget(m_body, 1);

    // A search of blanks only counts as none. This block stands after the body is built because
    // setText() emits textChanged, which renders at once.
    const QString search = initialSearch.trimmed();
    if (!search.isEmpty()) {
        m_filter.search = search;
        m_search->setText(search);
    }
    // The callback holds a plain pointer to this screen, so the destructor has to remove it with
    // the id kept here.
    m_listener = state.addListener([this] { render(); });
    // Needed even after an initial search was set, because without one nothing has filled the
    // menus or the list yet.
    render();
}

// Takes the listener off the state first; a later state change would otherwise call render() on a
// destroyed screen.
SealedHarvestBatchesScreen::~SealedHarvestBatchesScreen()
{
    m_state.removeListener(m_listener);
}

// Counts columns from the viewport's width, which leaves out the margins and a visible scroll bar.
// With 12 px gaps, 1060 px gives three cards of (1060 - 24) / 3 = 345 px, 1059 px gives two, 680
// px gives two of (680 - 12) / 2 = 334 px, and 679 px gives one.
int SealedHarvestBatchesScreen::columns() const
{
    const int width = m_view->viewport()->width();
    if (width >= kThreeColumns)
        return 3;
    if (width >= kTwoColumns)
        return 2;
    return 1;
}

// Sets field and filter together. If the text differs, setText() already renders through
// textChanged; the assignment and render() here also cover a text equal to the one in the field,
// for which Qt emits no signal.
void SealedHarvestBatchesScreen::setSearch(const QString &text)
{
    m_search->setText(text);
    m_filter.search = text;
    render();
}

// Takes the stored value, such as "All", not the caption "All Crops". The menu needs no update
// here, since render() selects the matching entry.
void SealedHarvestBatchesScreen::setCommodityFilter(const QString &commodity)
{
    m_filter.commodity = commodity;
    render();
}

void SealedHarvestBatchesScreen::setStatusFilter(const QString &status)
{
    m_filter.status = status;
    render();
}

// The field is cleared before the filter is replaced, so the signal from clear() works on the old
// filter and the final render() shows the fresh one.
void SealedHarvestBatchesScreen::resetFilters()
{
    m_search->clear();
    m_filter = SealedBatches::Filter{};
    render();
}

// Brings the filter controls in line with m_filter and the current batches. The commodity entries
// are rebuilt each time because they depend on which batches exist; the status entries are fixed
// and only get selected.
void SealedHarvestBatchesScreen::renderMenus()
{
    const QList<BatchItem> batches = m_state.batches();
    m_commodity->clear();
    // "All" is shown as "All Crops" but keeps "All" as its data, so the search by data below finds
    // it.
    for (const QString &option : SealedBatches::commodityOptions(batches))
        m_commodity->addItem(option == QLatin1String("All") ? QStringLiteral("All Crops") : option, option);
    int index = m_commodity->findData(m_filter.commodity);
    if (index < 0) {
        // The chosen commodity no longer occurs: it stays chosen and keeps filtering.
        m_commodity->addItem(m_filter.commodity, m_filter.commodity);
        index = m_commodity->count() - 1;
    }
    m_commodity->setCurrentIndex(index);
    // findData() returns -1 for a value the menu lacks; the menu then shows its first entry, All
    // Statuses.
    m_status->setCurrentIndex(qMax(0, m_status->findData(m_filter.status)));
    // Marks a menu whose filter is narrowing the list; an empty style sheet returns the box to its
    // inherited look.
    const QString highlighted = QStringLiteral("QComboBox { border: 1.5px solid %1; background: %2; }")
                                    .arg(AppTheme::cssColor(AppTheme::Color::accent), AppTheme::cssColor(AppTheme::Color::selectedFill));
    m_commodity->setStyleSheet(m_filter.commodity != QLatin1String("All") ? highlighted : QString());
    m_status->setStyleSheet(m_filter.status != QLatin1String("All") ? highlighted : QString());
    m_clear->setVisible(!m_filter.search.isEmpty());
    m_reset->setVisible(m_filter.active());
}

// Redraws the screen from the app state and m_filter and keeps no list of its own. The header chip
// is worked out from the unfiltered batches, so filtering changes the cards but not the chip.
void SealedHarvestBatchesScreen::render()
{
    const QList<BatchItem> batches = m_state.batches();
    m_headerChip->setText(SealedBatches::headerChip(batches));
    renderMenus();
    const QList<SealedBatches::DayGroup> groups = SealedBatches::groups(batches, m_filter);
    // Remembered so that the resize handlers rebuild the rows only when the count changes, not for
    // each pixel of a drag.
    m_renderedColumns = columns();
    m_model->setGroups(groups, Clock::current().now().date(), m_renderedColumns);
    if (groups.isEmpty()) {
        // Separates a filter that matches nothing from a register that has no batches, and offers
        // the reset only in the first case.
        m_emptyText->setText(m_filter.active() ? QStringLiteral("No batches match your filter")
                                               : QStringLiteral("No sealed harvest batches yet."));
        m_emptyReset->setVisible(m_filter.active());
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_view);
    }
}

// Covers resizes of the screen itself. The viewport may get its new width only later, from the
// layout, and that case is caught in eventFilter().
void SealedHarvestBatchesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (columns() != m_renderedColumns)
        render();
}

// Handles clicks and width changes of the list viewport. A mouse release is consumed here, so the
// list view never sees it, while other events go on as usual.
bool SealedHarvestBatchesScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            onViewPressed(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        }
        // The filter runs before the viewport handles its own resize, so the rebuild is queued
        // until control returns to the event loop. Passing this as the context drops the queued
        // call if the screen is destroyed first.
        if (event->type() == QEvent::Resize && columns() != m_renderedColumns)
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Finds the batch and the action under a point in viewport coordinates. Points outside the rows,
// on a day header or on no card do nothing.
void SealedHarvestBatchesScreen::onViewPressed(const QPoint &pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid())
        return;
    const SealedBatchListModel::Row &row = m_model->row(index.row());
    if (row.isHeader)
        return;
    // Uses the column count the model was built with, not columns(), so the hit areas match the
    // painted cards even while a resize is waiting for its render. The batch count keeps the
    // unused slots of a short last row from matching.
    const auto [slot, action] = SealedBatchCardDelegate::hit(m_view->visualRect(index), pos, m_model->columns(), int(row.batches.size()));
    if (slot < 0)
        return;
    // Copied because row refers into the model, whose rows are replaced by each render.
    const BatchItem batch = row.batches.at(slot);
    switch (action) {
    case SealedBatchCardDelegate::Action::qrPdf: shareQrCode(batch); break;
    case SealedBatchCardDelegate::Action::receipt: shareReceipt(batch); break;
    case SealedBatchCardDelegate::Action::viewQr:
    case SealedBatchCardDelegate::Action::card: showQr(batch); break;
    case SealedBatchCardDelegate::Action::none: break;
    }
}

// Turns the batch into receipt inputs and waits for the PDF service. The batch is taken by value
// so that it lives in the coroutine's frame; a reference could dangle once the caller has
// returned.
QCoro::Task<> SealedHarvestBatchesScreen::shareReceipt(BatchItem batch)
{
    QPointer<SealedHarvestBatchesScreen> guard(this);
    const SealedBatches::ReceiptValues v = SealedBatches::receiptValues(batch);
    HarvestReceiptInputs inputs;
    inputs.bagStandard = v.bagStandard;
    inputs.totalBags = v.totalBags;
    inputs.batchId = v.batchId;
    inputs.commodity = v.commodity;
    inputs.fullBags = v.fullBags;
    inputs.grade = v.grade;
    inputs.measurementValue = v.measurementValue;
    inputs.measurementLabel = v.measurementLabel;
    inputs.netWeightKg = v.netWeightKg;
    inputs.partialBagWeightKg = v.partialBagWeightKg;
    inputs.plotName = v.plotName;
    // The one input that needs the app state. It is read before the wait, while the screen surely
    // exists.
    inputs.plotVerified = SealedBatches::plotVerified(m_state.plots(), batch.plotName);
    inputs.coffeeFormLabel = v.coffeeFormLabel;
    inputs.qrText = v.qrText;
    inputs.variety = v.variety;
    inputs.warehouseLocation = v.warehouseLocation;
    const QString failure = co_await WaybillPdfService::shareOrPrintReceiptPdfFailure(inputs);
    // The screen may have been closed during the wait, so the guard is checked before this is
    // used. An empty text means success and shows nothing.
    if (guard && !failure.isEmpty())
        Kit::notice(this, QStringLiteral("Failed to generate receipt: ") + failure, AppSnackBar::Tone::error,
                    QStringLiteral("farmerSnackBar"));
}

// Exports the QR label alone. Unlike the receipt call, this one reports trouble by throwing, so
// the exception is turned into a text that is shown once the screen is known to exist.
QCoro::Task<> SealedHarvestBatchesScreen::shareQrCode(BatchItem batch)
{
    QPointer<SealedHarvestBatchesScreen> guard(this);
    QString failure;
    try {
        co_await WaybillPdfService::shareOrPrintQrCodePdf(batch.batchId, batch.qrCodeData);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (guard && !failure.isEmpty())
        Kit::notice(this, QStringLiteral("Failed to export QR code: ") + failure, AppSnackBar::Tone::error,
                    QStringLiteral("farmerSnackBar"));
}

// Opens the passport dialog. The layout is chosen once from the window width: from 640 px the code
// and buttons stand beside a details panel, below that everything goes in one column. Resizing
// later doesn't switch it.
void SealedHarvestBatchesScreen::showQr(const BatchItem &batch)
{
    const bool wide = window()->width() >= 640;
    QPointer<SealedHarvestBatchesScreen> self(this);
    // The modal belongs to the window and can outlast this screen and the caller's batch. The
    // builder therefore keeps its own copy of the batch and a guarded pointer to the screen.
    auto card = [batch, wide, self](GateModal *modal) -> QFrame * {
        auto *frame = new QFrame(modal);
        frame->setObjectName(QStringLiteral("batchPassportDialog"));
        frame->setProperty("wide", wide);
        frame->setStyleSheet(QStringLiteral("QFrame#batchPassportDialog { background: white; border-radius: 18px; }"));
        auto *frameColumn = Kit::column(frame, {0, 0, 0, 0});
        auto *body = new QWidget;
        body->setStyleSheet(QStringLiteral("background: white;"));
        auto *column = Kit::column(body, {20, 16, 20, 18}, 12);
        auto *head = new QHBoxLayout;
        head->addWidget(Kit::iconTile(QStringLiteral("qr_code"), 36, QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), body));
        auto *headText = new QVBoxLayout;
        if (wide) {
            headText->addWidget(
                Kit::text(QStringLiteral("Harvest Batch Passport"), {17, 800, QColor(AppTheme::Palette::slate900)}, body, Kit::TextLook::bodyRich));
            headText->addWidget(Kit::text(QStringLiteral("Sealed ") + SealedBatches::sealedText(batch.timestamp),
                                          {12, 500, QColor(AppTheme::Palette::slate500)}, body, Kit::TextLook::bodyRich));
        } else {
            QLabel *id = Kit::text(batch.batchId, {15, 800, QColor(AppTheme::Palette::slate900)}, body, Kit::TextLook::bodyRich);
            id->setWordWrap(true);
            headText->addWidget(id);
        }
        head->addLayout(headText, 1);
        auto *close = new QToolButton(body);
        close->setObjectName(QStringLiteral("passportClose"));
        close->setAutoRaise(true);
        close->setIcon(AppIcon::icon(QStringLiteral("close"), 20, QColor(AppTheme::Palette::slate700)));
        close->setToolTip(QStringLiteral("Close"));
        QObject::connect(close, &QToolButton::clicked, modal, [modal] { modal->dismiss(); });
        head->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(head);

        // Shared by the save and receipt buttons: it closes the dialog, then starts the QR export
        // for 0 or the receipt for any other value. If the screen is gone, it only closes the
        // dialog.
        auto closeThen = [modal, self, batch](int which) {
            modal->dismiss();
            if (!self)
                return;
            if (which == 0)
                self->shareQrCode(batch);
            else
                self->shareReceipt(batch);
        };
        if (wide) {
            auto *row = Kit::row(nullptr, 18);
            auto *left = new QVBoxLayout;
            auto *leftBox = new QWidget(body);
            // A fixed 240 px leaves 20 px on each side of the 200 px code and gives all further
            // width to the details panel.
            leftBox->setFixedWidth(240);
            leftBox->setLayout(left);
            left->setContentsMargins(0, 0, 0, 0);
            left->addWidget(Kit::qrCode(batch.qrCodeData, 200, leftBox), 0, Qt::AlignHCenter);
            QPushButton *copy = Kit::iconCaptionButton(batch.batchId, AppTheme::Role::textButton, QStringLiteral("content_copy"), leftBox);
            copy->setObjectName(QStringLiteral("passportCopyId"));
            const QString id = batch.batchId;
            // Shown on the modal, which stays open after copying. The id is captured by value
            // because the click comes long after this builder has returned.
            QObject::connect(copy, &QPushButton::clicked, modal, [modal, id] {
                Clipboard::current().setText(id);
                Kit::notice(modal, QStringLiteral("Batch ID copied"), AppSnackBar::Tone::neutral,
                            QStringLiteral("farmerSnackBar"), std::chrono::milliseconds(2000));
            });
            left->addWidget(copy);
            QPushButton *saveQr = Kit::iconCaptionButton(QStringLiteral("Save QR PDF"), AppTheme::Role::secondaryButton,
                                                         QStringLiteral("picture_as_pdf"), leftBox);
            saveQr->setObjectName(QStringLiteral("passportSaveQr"));
            QObject::connect(saveQr, &QPushButton::clicked, modal, [closeThen] { closeThen(0); });
            left->addWidget(saveQr);
            QPushButton *receipt = Kit::iconCaptionButton(QStringLiteral("Print Receipt"), AppTheme::Role::primaryButton,
                                                          QStringLiteral("description"), leftBox);
            receipt->setObjectName(QStringLiteral("passportReceipt"));
            QObject::connect(receipt, &QPushButton::clicked, modal, [closeThen] { closeThen(1); });
            left->addWidget(receipt);
            left->addStretch(1);
            row->addWidget(leftBox, 0, Qt::AlignTop);

            auto *panel = new QVBoxLayout;
            auto *panelHead = new QHBoxLayout;
            panelHead->addWidget(
                Kit::text(QStringLiteral("BATCH DETAILS"), {12, 800, QColor(AppTheme::Palette::slate500)}, body, Kit::TextLook::bodyRich), 1);
            panelHead->addWidget(sealedStatusBadge(batch, body));
            panel->addLayout(panelHead);
            sealedMetadataRow(panel, QStringLiteral("Commodity"), batch.commodity, body);
            if (SealedBatches::isCoffee(batch))
                sealedMetadataRow(panel, QStringLiteral("Product Form"), SealedBatches::coffeeFormLabel(batch.productForm), body);
            sealedMetadataRow(panel, QStringLiteral("Crop Variety"), batch.variety.isEmpty() ? QStringLiteral("Standard") : batch.variety, body);
            sealedMetadataRow(panel, QStringLiteral("Farm Plot"), batch.plotName.isEmpty() ? QStringLiteral("Primary Plot") : batch.plotName,
                              body);
            // One decimal is always written, so 1250 appears as "1250.0 KG".
            sealedMetadataRow(panel, QStringLiteral("Net Weight"), QString::number(batch.weight, 'f', 1) + QStringLiteral(" KG"), body);
            sealedMetadataRow(panel, QStringLiteral("Packaging"), SealedBatches::bagSnapshotLabel(batch), body);
            sealedMetadataRow(panel, QStringLiteral("Bag Count"), SealedBatches::bagsText(batch), body);
            sealedMetadataRow(panel, QStringLiteral("Moisture"), SealedBatches::farmerMoisture(batch), body);
            sealedMetadataRow(panel, QStringLiteral("Warehouse"),
                              batch.warehouseLocation.isEmpty() ? QStringLiteral("Warehouse A") : batch.warehouseLocation, body);
            QLabel *banner = Kit::chip(QStringLiteral("EUDR Traceability Verified · Cryptographically Sealed"), QColor(AppTheme::Palette::green800),
                                       QColor(AppTheme::Palette::green100), body, Kit::ChipLook::softTag);
            banner->setWordWrap(true);
            banner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
            panel->addWidget(banner);
            panel->addStretch(1);
            row->addLayout(panel, 1);
            column->addLayout(row);
        } else {
            column->addWidget(Kit::qrCode(batch.qrCodeData, 190, body), 0, Qt::AlignHCenter);
            QLabel *line = Kit::text(batch.commodity + QStringLiteral(" · ") + QString::number(batch.weight, 'f', 1)
                                         + QStringLiteral(" kg (") + SealedBatches::bagsText(batch) + QLatin1Char(')'),
                                     {14, 700, QColor(AppTheme::Palette::slate900)}, body, Kit::TextLook::bodyRich);
            line->setAlignment(Qt::AlignCenter);
            line->setWordWrap(true);
            column->addWidget(line);
            QLabel *plot = Kit::text(QStringLiteral("Plot: ") + batch.plotName + QStringLiteral(" · ")
                                         + SealedBatches::bagSnapshotLabel(batch),
                                     {12, 500, QColor(AppTheme::Palette::slate500)}, body, Kit::TextLook::bodyRich);
            plot->setObjectName(QStringLiteral("passportPlotLine"));
            plot->setAlignment(Qt::AlignCenter);
            plot->setWordWrap(true);
            column->addWidget(plot);
            auto *buttons = new QHBoxLayout;
            QPushButton *saveQr = Kit::iconCaptionButton(QStringLiteral("Save QR"), AppTheme::Role::secondaryButton,
                                                         QStringLiteral("picture_as_pdf"), body);
            saveQr->setObjectName(QStringLiteral("passportSaveQr"));
            QObject::connect(saveQr, &QPushButton::clicked, modal, [closeThen] { closeThen(0); });
            QPushButton *receipt = Kit::iconCaptionButton(QStringLiteral("Receipt"), AppTheme::Role::primaryButton,
                                                          QStringLiteral("description"), body);
            receipt->setObjectName(QStringLiteral("passportReceipt"));
            QObject::connect(receipt, &QPushButton::clicked, modal, [closeThen] { closeThen(1); });
            buttons->addWidget(saveQr, 1);
            buttons->addWidget(receipt, 1);
            column->addLayout(buttons);
        }
        frameColumn->addWidget(Kit::scroll(body, frame));
        const int windowHeight = modal->parentWidget() ? modal->parentWidget()->height() : 600;
        // Asks for the height of the content plus 4 px, capped at 88 % of the window, beyond which
        // the content scrolls. In an 800 px window the cap is 704: a 500 px body gives 504, a 900
        // px body gives 704. Without a parent, 600 px is assumed and the cap is 528.
        frame->setMinimumHeight(qMin(body->sizeHint().height() + 4, int(windowHeight * 0.88)));
        return frame;
    };
    GateModalOptions options;
    options.maxCardWidth = wide ? 680 : 380;
    // Must agree with the 0.88 in the builder above, or the card's minimum height could exceed
    // what the modal allows.
    options.maxHeightFraction = 0.88;
    new GateModal(window(), card, options);
}
