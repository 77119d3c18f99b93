/*
 * Runs a three-step wizard that picks parchment lots, chooses a dry mill and a return hub, takes
 * the transport details and creates the dispatch. The state sits in members such as m_step,
 * m_selection, m_dryMill and m_returnHub; handlers change it and then call render(), which brings
 * the header, the current page and the bottom bar into line. Loading and submitting are coroutines
 * that check the screen still exists after waiting, and a serial number lets only the newest load
 * take effect. A successful submission shows the waybill sheet, then clears the selection, returns
 * to the first step and reloads.
 */
#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"

#include "screens/aggregator/truck_dispatch/parchment_dispatch_blocks.h"
#include "theme/palette.h"

#include "screens/aggregator/lots/lot_form_widgets.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/truck_dispatch/mill_dispatch_waybill_sheet.h"
#include "screens/aggregator/truck_dispatch/parchment_lot_list.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit.h"
#include "widgets/line_icons.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

Q_LOGGING_CATEGORY(lcParchmentDispatch, "kavendu.dispatch.parchment")

using namespace ParchmentDispatchBlocks;

// ---- Step badge ----

MillStepBadge::MillStepBadge(int number, QWidget *parent)
    : QWidget(parent)
    , m_number(number)
{
    setObjectName(QStringLiteral("millStepBadge%1").arg(number));
    auto *row = Kit::row(this, {10, 8, 10, 8}, 10);
    m_circle = new QLabel(this);
    m_circle->setFixedSize(24, 24);
    m_circle->setAlignment(Qt::AlignCenter);
    row->addWidget(m_circle);
    // A layout without a widget; addLayout below attaches it to the row.
    auto *texts = Kit::column(nullptr, 0);
    m_title = dispatchLabel(QString(), "millStepTitle", 13, 700, AppTheme::Palette::slate900, this);
    m_title->setMaximumWidth(160);
    m_subtitle = dispatchLabel(QString(), "millStepSubtitle", 11, 400, AppTheme::Palette::slate500, this);
    m_subtitle->setMaximumWidth(160);
    for (QLabel *label : {m_title, m_subtitle})
        label->setWordWrap(false);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    row->addStretch(1);
}

void MillStepBadge::setState(const QString &title, const QString &subtitle, bool active, bool done, bool enabled)
{
    // Takes the badge's whole state in one call, so no look is left over from an earlier step.
    // Enabling also decides whether a release on the badge emits tapped.
    m_active = active;
    m_done = done;
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Active wins over done.
    const QString fill = active ? AppTheme::sheet(QStringLiteral("%teal700")) : done ? AppTheme::sheet(QStringLiteral("%green500")) : AppTheme::sheet(QStringLiteral("%slate200"));
    const QString ink = active || done ? QStringLiteral("white") : AppTheme::sheet(QStringLiteral("%slate600"));
    m_circle->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px; font-weight: 700;").arg(fill, ink));
    // A QLabel holds either text or a pixmap and the later call wins, so the order inside each
    // branch matters: the tick must be set after the text is emptied, the number after the pixmap
    // is dropped.
    if (done && !active) {
        m_circle->setText(QString());
        m_circle->setPixmap(ShellIcon::pixmap(QStringLiteral("check"), 14, Qt::white));
    } else {
        m_circle->setPixmap(QPixmap());
        m_circle->setText(QString::number(m_number));
    }
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                               .arg(active ? AppTheme::sheet(QStringLiteral("%teal700")) : AppTheme::sheet(QStringLiteral("%slate900"))));
}

QString MillStepBadge::subtitle() const
{
    return m_subtitle->text();
}

void MillStepBadge::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (isEnabled())
        Q_EMIT tapped();
}

// ---- Screen ----

ParchmentDispatchScreen::ParchmentDispatchScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
    , m_lotModel(new ParchmentLotListModel(&m_selection, this))
    , m_lotDelegate(new ParchmentLotDelegate(this))
{
    setObjectName(QStringLiteral("ParchmentDispatchScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("#ParchmentDispatchScreen { background: %slate50; }")));
    setFocusPolicy(Qt::StrongFocus);
    // The order matters: render() uses the widgets buildShell() creates, most of them without a
    // null check, and reload() renders again with the loading page before it starts the requests.
    buildShell();
    render();
    reload();
    // After the first frame the hub counters are recomputed, without waiting for them.
    QPointer<ParchmentDispatchScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_state.refreshProcessingHubCounts();
    });
}

ParchmentDispatchScreen::~ParchmentDispatchScreen() = default;

bool ParchmentDispatchScreen::isWide() const
{
    // An embedded screen counts as wide at any size. Otherwise the width of the whole window
    // decides, not that of this widget.
    return m_embedded || (window() ? window()->width() : width()) >= kWideWidth;
}

QList<QVariantMap> ParchmentDispatchScreen::selectedLots() const
{
    // Yields rows from the loaded list, so an id in m_selection that is no longer loaded has no
    // row here. submit() relies on that difference.
    return ParchmentDispatch::selectedLots(m_loadedLots, m_selection);
}

double ParchmentDispatchScreen::totalSelectedWeight() const
{
    return ParchmentDispatch::totalWeightKg(selectedLots());
}

qint64 ParchmentDispatchScreen::totalSelectedBags() const
{
    return ParchmentDispatch::totalBags(selectedLots());
}

// ---- Loading ----

void ParchmentDispatchScreen::reload()
{
    // Each call takes a new serial. If the counter stood at 4, two quick reloads run as 5 and 6;
    // when 5 returns it finds 6 in m_loadSerial and gives up, so an older answer cannot overwrite
    // a newer one.
    m_loading = true;
    render();
    loadData(++m_loadSerial);
}

QCoro::Task<> ParchmentDispatchScreen::loadData(quint64 serial)
{
    QPointer<ParchmentDispatchScreen> self(this);
    AppState &state = m_state;
    // The five requests run together.
    QCoro::Task<QList<QVariantMap>> lotsTask = state.loadParchmentDispatchableLots();
    QCoro::Task<std::optional<QString>> nameTask = state.loadCurrentPrimaryFacilityName();
    QCoro::Task<std::optional<QString>> idTask = state.loadCurrentPrimaryFacilityId();
    const auto listWarehouses = state.dispatchNeighbours.listOrgMarketingWarehouses;
    std::optional<QCoro::Task<QList<QVariantMap>>> warehousesTask;
    // The warehouse lookup is optional. Without it the list stays empty, no failure is recorded,
    // and the hub candidates are worked out from the destinations alone.
    if (listWarehouses)
        warehousesTask.emplace(listWarehouses(QString()));
    QCoro::Task<QList<DispatchDestinationRecord>> destinationsTask = state.searchDispatchDestinations(100, QString());

    QList<QVariantMap> lots;
    std::optional<QString> name;
    std::optional<QString> facilityId;
    QList<QVariantMap> warehouses;
    QList<DispatchDestinationRecord> destinations;
    // QCoro tasks start when they are created, so these waits only collect results: requests of
    // 300 and 500 ms take about 500 ms together, not 800. failureOf hands a failure back as a
    // value, so the remaining tasks are still awaited after one has failed.
    const std::exception_ptr lotsFailure = co_await Awaited::failureOf(std::move(lotsTask), lots);
    const std::exception_ptr nameFailure = co_await Awaited::failureOf(std::move(nameTask), name);
    const std::exception_ptr idFailure = co_await Awaited::failureOf(std::move(idTask), facilityId);
    std::exception_ptr warehousesFailure;
    if (warehousesTask)
        warehousesFailure = co_await Awaited::failureOf(std::move(*warehousesTask), warehouses);
    const std::exception_ptr destinationsFailure =
        co_await Awaited::failureOf(std::move(destinationsTask), destinations);
    // One failed request is enough to reject the whole load, so lots, names and hubs from
    // different loads are never mixed.
    const std::exception_ptr failure =
        Awaited::firstFailure({lotsFailure, nameFailure, idFailure, warehousesFailure, destinationsFailure});
    // self is tested first because m_loadSerial is a member. A superseded load leaves m_loading
    // set, since the newer one is still running and will clear it.
    if (!self || serial != m_loadSerial)
        co_return;
    m_loading = false;
    if (failure) {
        // Everything stays as it was; the Lots step says why nothing new came.
        m_loadError = UserErrorText::loadMessage(failure, QStringLiteral("Parchment dispatch lots"));
        qCWarning(lcParchmentDispatch).noquote()
            << QStringLiteral("[ParchmentDispatch] Load failed: ") + DispatchErrorText::full(failure);
    } else {
        m_loadError.reset();
        // The new values are stored first because the selection and hub steps below read them.
        m_loadedLots = lots;
        m_originName = name;
        m_currentFacilityId = facilityId;
        // Lots that left the list leave the selection too: they can no longer be sent.
        m_selection = ParchmentDispatch::keepListed(m_selection, m_loadedLots);
        m_returnHub = ParchmentDispatch::preselectedReturnHub(
            m_returnHub, ParchmentDispatch::returnHubCandidates(warehouses, destinations, m_currentFacilityId));
        // The model reads the selection through the pointer it got in the constructor, so it
        // receives the lots after the selection has been trimmed to them.
        m_lotModel->setLots(m_loadedLots);
    }
    render();
    // Sent after success and failure alike, but not by a load that was superseded.
    Q_EMIT loadFinished();
}

// ---- Rendering ----

void ParchmentDispatchScreen::render()
{
    // Page 0 is the loading view, page 1 the wizard.
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    if (m_title)
        m_title->setText(millTitles()[m_step]);
    if (m_back) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        // On the first step Back is shown only if the navigator has a page to return to; on later
        // steps it leads to the step before.
        m_back->setVisible(m_step > 0 || (navigator && navigator->canPop()));
    }
    m_steps->setCurrentIndex(m_step);
    renderHeader();
    // Only the current step's page is refreshed, so a change of m_step must be followed by
    // render(), as goToStep does.
    if (m_step == 0)
        renderLots();
    else
        renderSummaries();
    renderBar();
}

void ParchmentDispatchScreen::renderHeader()
{
    // The last two arguments of setState are done and enabled. On step 2 with 3 lots and both
    // destinations chosen, the first two badges show ticks and the third is active. The transport
    // badge is never done, because a finished submission goes back to step 0.
    const bool any = !m_selection.isEmpty();
    const bool routed = m_dryMill.chosen() && m_returnHub.chosen();
    m_badges[0]->setState(QStringLiteral("Lots"), QString::number(m_selection.size()) + QStringLiteral(" selected"),
                          m_step == 0, m_step >= 1 && any, true);
    m_badges[1]->setState(QStringLiteral("Destinations"), routed ? QStringLiteral("Routed") : QStringLiteral("Dry mill & hub"),
                          m_step == 1, m_step == 2 && routed, any);
    m_badges[2]->setState(QStringLiteral("Transport"), QStringLiteral("Truck & seal"), m_step == 2, false, any && routed);
}

void ParchmentDispatchScreen::renderLots()
{
    const bool wide = isWide();
    m_lotsSubtitle->setText(m_originName ? QStringLiteral("From ") + *m_originName
                                               + QStringLiteral(" · send to a licensed dry mill; green returns to your "
                                                                "hub after milling.")
                                         : QStringLiteral("Send dry parchment to a dry mill for hulling and export grading."));
    m_lotsPills->setVisible(wide);
    // Both pills cover every loaded lot, not just those matching the search.
    m_readyPill->setText(ParchmentDispatch::readyText(ParchmentDispatch::totalWeightKg(m_loadedLots)));
    m_countPill->setText(L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), m_loadedLots.size(), L10n::Noun::lot));
    const QList<QVariantMap> &visible = m_lotModel->visibleLots();
    // The same test as in toggleSelectAll. The two must stay alike, or the button would announce
    // the opposite of what it does. Starting from false for an empty list keeps the label at
    // "Select all".
    bool allSelected = !visible.isEmpty();
    for (const QVariantMap &lot : visible)
        allSelected = allSelected && m_selection.contains(ParchmentDispatch::lotId(lot));
    m_selectAll->setText(allSelected ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    m_selectAll->setEnabled(!visible.isEmpty());
    m_loadErrorBox->setVisible(m_loadError.has_value());
    m_loadErrorText->setText(m_loadError.value_or(QString()));
    // An empty view has two causes, told apart by m_loadedLots: nothing is ready for dispatch, or
    // the search hides what is.
    if (visible.isEmpty()) {
        const bool none = m_loadedLots.isEmpty();
        m_emptyTitle->setText(none ? QStringLiteral("No dry parchment ready for dispatch")
                                   : QStringLiteral("No lots match your search"));
        m_emptyLine->setText(none ? QStringLiteral("Complete drying on the external dry-mill route in Processing Runs first.")
                                  : QStringLiteral("Try a different search term."));
        m_clearSearch->setVisible(!m_search.isEmpty());
        m_lotBody->setCurrentIndex(0);
        // After a failed load nothing is known to be empty: the error stands alone.
        m_lotBody->setVisible(!(none && m_loadError));
    } else {
        m_lotBody->setVisible(true);
        m_lotBody->setCurrentIndex(1);
        // Comes after the page switch because layoutSideBySide skips the list's card size while
        // the list is hidden.
        layoutSideBySide();
    }
}

void ParchmentDispatchScreen::renderSummaries()
{
    QVBoxLayout *holder = m_step == 1 ? m_destinationSummaryHolder : m_transportSummaryHolder;
    // The card is built anew from the current state each time; without clearing the holder the
    // cards would pile up with every render.
    Kit::clearLayout(holder);
    holder->addWidget(buildManifestSummaryCard(m_step == 2, m_step == 1 ? m_destinationsPage : m_transportPage));
    if (m_step == 1) {
        for (auto [field, choice] : {std::pair{m_dryMillField, &m_dryMill}, std::pair{m_returnHubField, &m_returnHub}}) {
            // The inputs are read, changed in three places and set again as a whole, which keeps
            // the field's other settings. The current facility is excluded from both fields, so
            // lots cannot be routed to where they already are.
            DispatchDestinationFieldInputs inputs = field->inputs();
            inputs.selectedFacilityId = choice->id;
            inputs.selectedFacilityName = choice->name;
            inputs.excludedFacilityId = m_currentFacilityId;
            field->setInputs(inputs);
        }
    }
    layoutSideBySide();
}

void ParchmentDispatchScreen::layoutSideBySide()
{
    // Equal shares from 720 px of header, natural widths below.
    if (auto *stepRow = qobject_cast<QHBoxLayout *>(m_stepper->layout())) {
        const bool expand = width() >= kExpandedStepperWidth;
        for (MillStepBadge *badge : std::as_const(m_badges))
            stepRow->setStretchFactor(badge, expand ? 1 : 0);
        // Below the limit the natural width becomes the minimum, so the badges are not squeezed.
        m_stepper->setMinimumWidth(expand ? 0 : m_stepper->sizeHint().width());
    }
    // Side by side from 900 px of room, else the summary above the form.
    for (QWidget *page : {m_destinationsPage, m_transportPage}) {
        if (!page)
            continue;
        auto *box = qobject_cast<QBoxLayout *>(page->layout());
        // 32 px are taken off for the margins around the page. With 700 px of steps, room is 668,
        // and the page gets that as its minimum unless kMaxContentWidth is smaller.
        const int room = m_steps->width() - 32;
        box->setDirection(room >= kWideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        page->setMinimumWidth(std::min(room, kMaxContentWidth));
    }
    if (m_lotList && m_lotList->isVisibleTo(this)) {
        // The viewport's width leaves out the scroll bar. Integer division rounds down, so 1000 px
        // in 3 columns gives cards of 333 px, 999 in all, and the third still fits on the row. The
        // lower bound of 1 covers a list that has no width yet.
        const int width = m_lotList->viewport()->width();
        const int columns = isWide() ? ParchmentDispatch::columnCount(width) : 1;
        m_lotList->setGridSize(QSize(std::max(1, width / columns), ParchmentLotDelegate::kCardHeight + ParchmentLotDelegate::kGap));
    }
}

void ParchmentDispatchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSideBySide();
    // Whether the pills show depends on the width, so the lots page is rendered again. While
    // loading it is left alone, as the load's end renders it.
    if (m_step == 0 && !m_loading)
        renderLots();
}

void ParchmentDispatchScreen::renderBar()
{
    m_barBack->setVisible(m_step > 0);
    m_barCount->setVisible(m_step == 0);
    m_barTotals->setVisible(m_step == 0);
    switch (m_step) {
    case 0:
        m_barCount->setText(ParchmentDispatch::selectionText(int(m_selection.size())));
        m_barTotals->setText(QString::number(totalSelectedWeight(), 'f', 1) + QStringLiteral(" kg · ")
                             + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), totalSelectedBags(), L10n::Noun::bag));
        m_barMain->setText(QStringLiteral("Continue to destinations"));
        // One button serves all three steps, so the truck icon of the last step has to be removed
        // when the user goes back.
        m_barMain->setIcon({});
        m_barMain->setEnabled(!m_selection.isEmpty());
        break;
    case 1:
        m_barMain->setText(QStringLiteral("Continue to transport"));
        m_barMain->setIcon({});
        // Stays enabled with nothing chosen, so that pressing it runs the field checks and shows
        // what is missing.
        m_barMain->setEnabled(true);
        break;
    default:
        m_barMain->setText(m_submitting ? QStringLiteral("Creating waybill…") : QStringLiteral("Generate waybill"));
        m_barMain->setIcon(ShellIcon::icon(QStringLiteral("local_shipping"), 18, Qt::white));
        m_barMain->setEnabled(!m_submitting);
        // While it works a small progress ring stands in place of the icon.
        LotForm::setWorking(m_barMain, m_submitting);
        break;
    }
}

// ---- Wizard ----

void ParchmentDispatchScreen::message(const QString &text, bool error)
{
    // The visible bottom bar's height is passed along as clearance; a hidden bar needs none.
    const int clearance = m_bar && m_bar->isVisible() ? m_bar->height() : 0;
    AppSnackBar::showToned(this, text, error ? AppSnackBar::Tone::error : AppSnackBar::Tone::warning,
                           std::chrono::milliseconds(4000), QStringLiteral("appSnackBar"), clearance);
}

void ParchmentDispatchScreen::goToStep(int step)
{
    // Steps out of range are ignored. Only the selection is checked here: the destinations are
    // checked by proceedFromDestinations, by the enabled state of the transport badge and again in
    // submit().
    if (step < 0 || step > 2)
        return;
    if (step >= 1 && m_selection.isEmpty()) {
        message(QStringLiteral("Select at least one dry parchment lot."));
        return;
    }
    m_step = step;
    render();
}

void ParchmentDispatchScreen::proceedFromLots()
{
    if (m_selection.isEmpty()) {
        message(QStringLiteral("Select at least one dry parchment lot."));
        return;
    }
    goToStep(1);
}

void ParchmentDispatchScreen::proceedFromDestinations()
{
    if (m_step != 1)
        return;
    // Both fields are validated before either result is tested, so two missing entries are
    // reported in one go; joining the calls with && would stop at the first.
    const bool dryMillValid = m_dryMillField->validate();
    const bool hubValid = m_returnHubField->validate();
    if (!dryMillValid || !hubValid)
        return;
    if (!m_dryMill.chosen() || !m_returnHub.chosen()) {
        message(QStringLiteral("Select both the dry mill and return custody hub."));
        return;
    }
    goToStep(2);
}

void ParchmentDispatchScreen::handleSystemBack()
{
    // Back walks through the steps before it leaves: from step 2 to 1, to 0, and then off the
    // screen.
    if (m_step > 0) {
        goToStep(m_step - 1);
        return;
    }
    SafeNavigation::popOrReplace(this);
}

void ParchmentDispatchScreen::keyPressEvent(QKeyEvent *event)
{
    // Returns without calling the base class, which would ignore the event and pass it on to the
    // parent, where the same key could be acted on again.
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        handleSystemBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ParchmentDispatchScreen::toggleLot(const QString &lotId)
{
    // removeOne returns false when the id was not selected, which makes this a toggle. New ids go
    // to the end, so the list keeps the order of picking.
    if (!m_selection.removeOne(lotId))
        m_selection.append(lotId);
    // The model only holds a pointer to m_selection and cannot notice a change by itself, so it is
    // told, as it is in toggleSelectAll and after a submission.
    m_lotModel->refreshSelection();
    render();
}

void ParchmentDispatchScreen::toggleSelectAll()
{
    const QList<QVariantMap> visible = m_lotModel->visibleLots();
    // Works on the visible lots alone. With A and B visible and A and C selected, the first press
    // adds B, giving A, C, B; the next removes A and B and leaves C, which the search hides.
    bool all = !visible.isEmpty();
    for (const QVariantMap &lot : visible)
        all = all && m_selection.contains(ParchmentDispatch::lotId(lot));
    for (const QVariantMap &lot : visible) {
        const QString id = ParchmentDispatch::lotId(lot);
        if (all)
            m_selection.removeAll(id);
        else if (!m_selection.contains(id))
            m_selection.append(id);
    }
    m_lotModel->refreshSelection();
    render();
}

void ParchmentDispatchScreen::setSearchText(const QString &text)
{
    m_search = text.trimmed();
    m_lotModel->setSearch(m_search);
    render();
}

// ---- Submission ----

ParchmentDispatch::TransportTexts ParchmentDispatchScreen::transportTexts() const
{
    // The texts are matched to the struct's members by position. They share one type, so a swapped
    // pair would still compile; keep the order in step with TransportTexts.
    return {m_truck->text(), m_driverName->text(), m_driverPhone->text(), m_seal->text(), m_variance->toPlainText()};
}

bool ParchmentDispatchScreen::validateTransport()
{
    if (m_step != 2)
        return false;
    // The loop does not stop at the first error, so each faulty field gets its message at once.
    // Fields and minimum lengths are paired by index, so both lists must keep the same order and
    // length.
    bool valid = true;
    for (int i = 0; i < m_transportFields.size(); ++i) {
        const auto &[edit, error] = m_transportFields[i];
        if (const std::optional<QString> message = ParchmentDispatch::transportFieldError(edit->text(), m_transportMinimums[i])) {
            FieldErrors::show(edit, error, *message);
            valid = false;
        }
    }
    return valid;
}

QCoro::Task<> ParchmentDispatchScreen::submit()
{
    if (m_submitting || !validateTransport())
        co_return;
    // These checks come before m_submitting is set, so an early return leaves the button usable.
    if (!m_dryMill.chosen()) {
        message(QStringLiteral("Select a registered dry mill destination."));
        co_return;
    }
    if (!m_returnHub.chosen()) {
        message(QStringLiteral("Select the co-op hub where green will return after milling."));
        co_return;
    }
    if (m_state.currentRole != UserRole::aggregator) {
        message(QStringLiteral("Only an authorized operator can issue a parchment dispatch."), true);
        co_return;
    }
    const QList<QVariantMap> lots = selectedLots();
    // If 3 ids are selected but only 2 are still loaded, the sizes differ and nothing is sent,
    // rather than a waybill for fewer lots than the user chose.
    if (lots.size() != m_selection.size()) {
        message(QStringLiteral("Refresh the list — one or more lots are no longer dispatchable."), true);
        co_return;
    }
    // Copies, because the user can still change the fields during the wait. The request, the
    // failure log and the sheet then all describe what was sent.
    const Choice dryMill = m_dryMill;
    const Choice returnHub = m_returnHub;
    const ParchmentDispatch::TransportTexts texts = transportTexts();
    const MixedDispatchRequest request = ParchmentDispatch::dispatchRequest(lots, dryMill, returnHub, texts);
    m_submitting = true;
    renderBar();

    QPointer<ParchmentDispatchScreen> self(this);
    AppState &state = m_state;
    std::exception_ptr failure;
    DispatchRecord reply;
    // The exception is kept and dealt with after the check on self, since reporting it needs the
    // screen.
    try {
        reply = co_await state.createConfirmedMixedDispatch(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return; // closed meanwhile: the dispatch stands, no sheet
    if (failure) {
        for (const QString &line : ParchmentDispatch::failureBlock(failure, dryMill, returnHub, texts,
                                                                   request.aggregateLotLines, int(m_selection.size())))
            qCWarning(lcParchmentDispatch).noquote() << line;
        message(ParchmentDispatch::failureMessage(failure), true);
        // Selection, destinations and transport texts are left as they are, so the user can try
        // again without entering them anew.
        m_submitting = false;
        renderBar();
        Q_EMIT submissionFinished();
        co_return;
    }

    MillDispatchWaybillSheet::Facts facts;
    facts.result = ParchmentDispatch::dispatchResult(reply, lots, Clock::current().now());
    facts.originName = m_originName && !m_originName->isEmpty() ? *m_originName : QStringLiteral("Wet mill");
    facts.dryMillName = dryMill.name && !dryMill.name->isEmpty() ? *dryMill.name : QStringLiteral("Dry mill");
    facts.returnHubName = returnHub.name;
    facts.texts = texts;
    facts.lots = lots;
    facts.wide = isWide();
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Parchment waybill issued");
    options.titleIcon = QStringLiteral("qr_code");
    options.desktopMaxWidth = 520;
    // At most 92 % of the window's height, the sheet scrolling inside.
    options.desktopMaxHeight = 0.92;
    options.sheetMaxHeight = 0.92;
    // The facts are captured by value, so the builder does not depend on this coroutine's locals.
    const ResponsiveModal::BodyBuilder body = [facts](ResponsiveModal *modal) -> QWidget * {
        auto *sheet = new MillDispatchWaybillSheet(facts, modal);
        return millScroll(sheet, modal);
    };
    // Waits until the sheet is closed. m_submitting stays set meanwhile, which blocks a second
    // submission of the same lots, and the screen may disappear during this wait too.
    co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self)
        co_return;
    // The lots just sent leave the selection before the reload. The dry mill is not reset here, so
    // it is still chosen for the next dispatch.
    m_selection.clear();
    m_step = 0;
    m_submitting = false;
    m_lotModel->refreshSelection();
    // Renders as well, so the return to step 0 shows without a separate call.
    reload();
    m_state.refreshProcessingHubCounts();
    Q_EMIT submissionFinished();
}
