#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/shown_dates.h"
#include "platform/backend/backend_errors.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "screens/kyc/kyc_ui.h"
#include "services/app_state.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/modal_dialog.h"
#include "widgets/page_state_stack.h"
#include "widgets/safe_navigation.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_icon.h"
#include "widgets/pull_to_refresh.h"

#include <QtCore/QDateTime>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

constexpr int kConsoleRowRole = Qt::UserRole + 1;

QString consoleOneDecimal(double value)
{
    const double rounded = std::round(value * 10) / 10;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1);
}

QString consoleTime(const QVariant &value)
{
    return L10n::storedDateTime(value, QStringLiteral("MMM d · HH:mm"));
}

bool consoleMatches(const QString &query, const QStringList &fields)
{
    if (query.isEmpty())
        return true;
    const QString needle = query.toLower();
    for (const QString &field : fields)
        if (field.toLower().contains(needle))
            return true;
    return false;
}

QVariantMap consoleLotOf(const QVariantMap &transfer)
{
    return transfer.value(QStringLiteral("aggregate_lots")).toMap();
}

double consoleTransferKg(const QVariantMap &transfer)
{
    const QVariantMap lot = consoleLotOf(transfer);
    for (const QVariant &v : {transfer.value(QStringLiteral("quantity_kg")), lot.value(QStringLiteral("weight_kg")),
                              lot.value(QStringLiteral("total_weight_kg"))}) {
        if (const auto kg = IntakeNumbers::readDecimal(v); kg && v.isValid() && !v.isNull())
            return *kg;
    }
    return 0;
}

const char *const kConsoleWideLabels[] = {"Weighbridge Intake", "Parchment Silos", "Milling Handoffs"};
const char *const kConsoleNarrowLabels[] = {"Waybills", "Silos", "Handoffs"};
const char *const kConsoleSearchHints[] = {"Search waybills, co-ops, vehicle, driver...",
                                           "Search stored lots, silo location, client coop, waybill...",
                                           "Search transfer number, lot code, line notes..."};

} // namespace

DryMillIncomingParchmentScreen::DryMillIncomingParchmentScreen(AppState &state, bool embeddedInWorkstation,
                                                               int initialTab, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
    , m_initialTab(initialTab)
    , m_selectedTab(clampTab(initialTab))
{
    setObjectName(QStringLiteral("DryMillIncomingParchmentScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!embeddedInWorkstation) {
        QPushButton *back = nullptr;
        QFrame *bar = KycUi::topBar(QStringLiteral("Parchment & Silo Operations"), true, this, nullptr, &back);
        connect(back, &QPushButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
        auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), bar);
        refreshButton->setToolTip(QStringLiteral("Refresh"));
        connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
        bar->layout()->addWidget(refreshButton);
        column->addWidget(bar);
    }
    m_header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(16, 12, 16, 4);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Dry Mill Inward & Milling Console"));
    title->setObjectName(QStringLiteral("consoleTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    titleRow->addWidget(title, 1);
    if (embeddedInWorkstation) {
        auto *refreshButton = new QPushButton(QStringLiteral("Refresh"));
        refreshButton->setToolTip(QStringLiteral("Refresh"));
        connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
        titleRow->addWidget(refreshButton);
    }
    headerColumn->addLayout(titleRow);
    auto *subtitle = new QLabel(QStringLiteral("Weighbridge intake reconciliation, silo bay custody, and hulling floor handoffs."));
    subtitle->setObjectName(QStringLiteral("consoleSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: #64748b;"));
    headerColumn->addWidget(subtitle);
    auto *tabRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("consoleTab%1").arg(i));
        button->setCheckable(true);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: #e2e8f0; color: #475569; border: none; border-radius: 10px; padding: 0 12px; }"
            "QPushButton:checked { background: white; color: #0f766e; font-weight: 700; border: 1px solid #cbd5e1; }"));
        connect(button, &QPushButton::clicked, this, [this, i] { setSelectedTab(i); });
        tabRow->addWidget(button);
        m_tabButtons.append(button);
    }
    headerColumn->addLayout(tabRow);
    column->addWidget(m_header);

    m_body = new PageStateStack(QStringLiteral("console"), this);
    m_body->setObjectName(QStringLiteral("consoleBody"));
    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QStringLiteral("consoleTabs"));
    m_body->setContent(m_tabs);
    column->addWidget(m_body, 1);

    for (int tab = 0; tab < 3; ++tab) {
        auto *page = new QWidget;
        auto *pageRow = new QHBoxLayout(page);
        // The bottom clearance keeps the lowest card's buttons free of the toasts that report them.
        pageRow->setContentsMargins(16, 8, 16, 84);
        auto *left = new QVBoxLayout;
        m_stats[tab] = new QLabel;
        m_stats[tab]->setObjectName(QStringLiteral("consoleStats%1").arg(tab));
        m_stats[tab]->setWordWrap(true);
        m_stats[tab]->setStyleSheet(QStringLiteral("background: #f1f5f9; border-radius: 8px; padding: 8px; font-weight: 600;"));
        left->addWidget(m_stats[tab]);
        auto *search = new QLineEdit;
        search->setObjectName(QStringLiteral("consoleSearch%1").arg(tab));
        search->setPlaceholderText(QString::fromLatin1(kConsoleSearchHints[tab]));
        search->setClearButtonEnabled(true);
        connect(search, &QLineEdit::textChanged, this, [this, tab](const QString &text) { setSearch(tab, text); });
        left->addWidget(search);
        m_models[tab] = new QStandardItemModel(this);
        m_lists[tab] = new QListView;
        m_lists[tab]->setObjectName(QStringLiteral("consoleList%1").arg(tab));
        PullToRefresh::attach(m_lists[tab], [this] { return refresh(); });
        m_lists[tab]->setModel(m_models[tab]);
        m_lists[tab]->setFrameShape(QFrame::NoFrame);
        m_lists[tab]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lists[tab]->setResizeMode(QListView::Adjust);
        m_lists[tab]->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_lists[tab]->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        m_lists[tab]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        left->addWidget(m_lists[tab], 1);
        m_empty[tab] = new QLabel;
        m_empty[tab]->setObjectName(QStringLiteral("consoleEmpty%1").arg(tab));
        m_empty[tab]->setWordWrap(true);
        m_empty[tab]->setAlignment(Qt::AlignCenter);
        m_empty[tab]->setMaximumWidth(380);
        left->addWidget(m_empty[tab], 1, Qt::AlignHCenter);
        m_delegates[tab] = new DryMillCardDelegate(m_lists[tab]);
        m_lists[tab]->setItemDelegate(m_delegates[tab]);
        // Queued: a press may rebuild the model the delegate is still painting from.
        connect(m_delegates[tab], &DryMillCardDelegate::buttonClicked, this,
                [this, tab](const QVariantMap &row, int button) { onCardButton(tab, row, button); }, Qt::QueuedConnection);
        pageRow->addLayout(left, 5);
        if (tab == weighbridgeIntake) {
            m_console = new QWidget;
            m_console->setObjectName(QStringLiteral("receptionConsole"));
            m_consoleColumn = new QVBoxLayout(m_console);
            m_consoleColumn->setContentsMargins(0, 0, 0, 0);
            pageRow->addWidget(m_console, 7);
            m_emptyConsole = new QWidget;
            auto *emptyColumn = new QVBoxLayout(m_emptyConsole);
            auto *empty = new QLabel(QStringLiteral("Weighbridge Reception Terminal\n\nSelect an incoming waybill from the list on "
                                                    "the left to verify physical security seals, record electronic weighbridge "
                                                    "gross weight, complete moisture testing, and accept coffee into mill custody."));
            empty->setObjectName(QStringLiteral("emptyConsole"));
            empty->setWordWrap(true);
            empty->setAlignment(Qt::AlignCenter);
            empty->setMaximumWidth(460);
            emptyColumn->addStretch(1);
            emptyColumn->addWidget(empty, 0, Qt::AlignHCenter);
            m_startNext = new QPushButton(QStringLiteral("Start Next Pending Waybill"));
            m_startNext->setObjectName(QStringLiteral("startNextWaybill"));
            connect(m_startNext, &QPushButton::clicked, this, [this] {
                if (!m_incoming.isEmpty())
                    openReceptionWizard(m_incoming.first());
            });
            emptyColumn->addWidget(m_startNext, 0, Qt::AlignHCenter);
            emptyColumn->addStretch(2);
            m_consoleColumn->addWidget(m_emptyConsole);
            connect(m_lists[tab], &QListView::clicked, this, [this](const QModelIndex &index) {
                openReceptionWizard(index.data(kConsoleRowRole).toMap());
            });
        }
        m_tabs->addWidget(page);
    }
    render();
    reload();
}

bool DryMillIncomingParchmentScreen::isWideLayout() const
{
    return m_embedded || window()->width() >= 900;
}

void DryMillIncomingParchmentScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    render();
}

void DryMillIncomingParchmentScreen::setSelectedTab(int tab)
{
    m_selectedTab = clampTab(tab);
    render();
}

void DryMillIncomingParchmentScreen::setInitialTab(int tab)
{
    if (tab == m_initialTab)
        return;
    m_initialTab = tab;
    setSelectedTab(tab);
}

void DryMillIncomingParchmentScreen::setSearch(int tab, const QString &text)
{
    m_query[clampTab(tab)] = text.trimmed();
    render();
}

QList<QVariantMap> DryMillIncomingParchmentScreen::shownDispatches() const
{
    const bool wide = isWideLayout();
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_incoming) {
        QStringList fields{DryMillRows::first(row, {"waybill_number", "dispatch_id"}, QString()),
                           DryMillRows::text(row.value(QStringLiteral("origin_facility_name"))),
                           DryMillRows::text(row.value(QStringLiteral("driver_name")))};
        if (wide)
            fields << DryMillRows::text(row.value(QStringLiteral("vehicle_registration")));
        if (consoleMatches(m_query[0], fields))
            out.append(row);
    }
    return out;
}

QList<QVariantMap> DryMillIncomingParchmentScreen::shownLots() const
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_stored) {
        QStringList fields;
        for (const char *key : {"lot_code", "storage_location", "client_name", "origin_facility_name", "waybill_number"})
            fields << DryMillRows::text(row.value(QString::fromLatin1(key)));
        if (consoleMatches(m_query[1], fields))
            out.append(row);
    }
    return out;
}

QList<QVariantMap> DryMillIncomingParchmentScreen::shownTransfers() const
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_transfers) {
        const QStringList fields{DryMillRows::text(row.value(QStringLiteral("transfer_number"))),
                                 DryMillRows::text(consoleLotOf(row).value(QStringLiteral("lot_code"))),
                                 DryMillRows::text(row.value(QStringLiteral("notes")))};
        if (consoleMatches(m_query[2], fields))
            out.append(row);
    }
    return out;
}

QCoro::Task<> DryMillIncomingParchmentScreen::reload()
{
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    const quint64 generation = ++m_generation;
    m_loading = true;
    render();
    auto incomingTask = state->loadIncomingParchmentDispatches(50);
    auto storedTask = state->loadDryMillStoredParchmentLots();
    auto transfersTask = state->loadIncomingProcessingTransfers();
    std::exception_ptr failure;
    QList<QVariantMap> incoming;
    QList<QVariantMap> stored;
    QList<QVariantMap> transfers;
    try {
        incoming = co_await std::move(incomingTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        stored = co_await std::move(storedTask);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        transfers = co_await std::move(transfersTask);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Only the newest reload reaches the display.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_loadedOnce = true;
    if (failure) {
        m_loadError = failure;
    } else {
        m_loadError = nullptr;
        m_incoming = incoming;
        m_stored = stored;
        m_transfers = transfers;
    }
    render();
    Q_EMIT loadFinished();
}

QCoro::Task<> DryMillIncomingParchmentScreen::refresh()
{
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    co_await reload();
    if (!self)
        co_return;
    co_await state->refreshProcessingHubCounts();
}

void DryMillIncomingParchmentScreen::render()
{
    const bool wide = isWideLayout();
    m_header->setVisible(true);
    for (int i = 0; i < 3; ++i) {
        const int count = i == 0 ? m_incoming.size() : (i == 1 ? m_stored.size() : m_transfers.size());
        QString label = QString::fromLatin1(wide ? kConsoleWideLabels[i] : kConsoleNarrowLabels[i]);
        if (count > 0)
            label += QStringLiteral("  (%1)").arg(count);
        m_tabButtons[i]->setText(label);
        m_tabButtons[i]->setChecked(i == m_selectedTab);
    }
    m_header->findChild<QLabel *>(QStringLiteral("consoleSubtitle"))->setVisible(wide);

    if (m_loading && !m_loadedOnce) {
        m_body->showLoading();
        return;
    }
    if (m_loadError) {
        m_body->showFailure(QStringLiteral("Could not load the inward console"), m_loadError, [this] { reload(); });
        return;
    }
    m_body->showContent();
    m_tabs->setCurrentIndex(m_selectedTab);
    renderIntake();
    renderSilos();
    renderHandoffs();
}

void DryMillIncomingParchmentScreen::fillModel(QStandardItemModel *model, const QList<QVariantMap> &rows, int tab)
{
    const QModelIndex current = m_lists[tab]->currentIndex();
    const int currentRow = current.isValid() ? current.row() : -1;
    model->clear();
    const QColor teal(0x0F, 0x76, 0x6E);
    const QColor amber(0xB4, 0x53, 0x09);
    const QColor blue(0x1D, 0x4E, 0xD8);
    for (const QVariantMap &row : rows) {
        QStandardItem *item = nullptr;
        if (tab == weighbridgeIntake) {
            const bool selected = m_active && DryMillRows::text(m_active->value(QStringLiteral("dispatch_id")))
                                                  == DryMillRows::text(row.value(QStringLiteral("dispatch_id")));
            QStringList lines{DryMillRows::first(row, {"origin_facility_name"}, QStringLiteral("Origin Washing Station"))};
            QString meta = QStringLiteral("Expected: ")
                + consoleOneDecimal(IntakeNumbers::numberOr(row.value(QStringLiteral("expected_weight_kg")), 0)) + QStringLiteral(" kg");
            const QVariant bagValue = row.contains(QStringLiteral("bag_count")) ? row.value(QStringLiteral("bag_count"))
                                                                                : row.value(QStringLiteral("expected_bag_count"));
            const int bags = IntakeNumbers::wholeOr(bagValue, 0);
            if (bags > 0)
                meta += QStringLiteral(" • Bags: ") + L10n::countOf(bags, L10n::Noun::bag);
            lines << meta;
            QStringList crew;
            for (const auto &[key, label] : {std::pair{"vehicle_registration", "Vehicle"}, std::pair{"driver_name", "Driver"}}) {
                const QString value = DryMillRows::text(row.value(QString::fromLatin1(key)));
                if (!value.isEmpty())
                    crew << QString::fromLatin1(label) + QStringLiteral(": ") + value;
            }
            if (!crew.isEmpty())
                lines << crew.join(QStringLiteral(" • "));
            if (row.contains(QStringLiteral("dispatched_at")))
                lines << QStringLiteral("Dispatched: ") + consoleTime(row.value(QStringLiteral("dispatched_at")));
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"waybill_number", "dispatch_id"}, QStringLiteral("WAYBILL")), lines);
            const bool activeCard = selected && isWideLayout();
            item->setData(activeCard ? QStringLiteral("ACTIVE CONSOLE") : QStringLiteral("IN TRANSIT"), DryMillCardDelegate::BadgeRole);
            item->setData(activeCard ? teal : blue, DryMillCardDelegate::BadgeToneRole);
            item->setData(activeCard, DryMillCardDelegate::ActiveRole);
            // The press on the button is a press on the card, whose click opens the reception.
            item->setData(QStringList{activeCard ? QStringLiteral("Active in Console") : QStringLiteral("Receive at Weighbridge")},
                          DryMillCardDelegate::ButtonsRole);
        } else if (tab == parchmentSilos) {
            const bool pending = row.value(QStringLiteral("processing_state")).toString() == QLatin1String("pending_processing_acceptance");
            QStringList lines{QStringLiteral("Silo: ") + DryMillRows::first(row, {"storage_location"}, QStringLiteral("Silo Storage")),
                              DryMillRows::first(row, {"client_name"}, QStringLiteral("Client Account")) + QStringLiteral(" • ")
                                  + DryMillRows::first(row, {"origin_facility_name"}, QStringLiteral("Washing Station"))};
            QString meta = QStringLiteral("Silo Weight: ")
                + consoleOneDecimal(IntakeNumbers::numberOr(row.value(QStringLiteral("weight_kg")), 0)) + QStringLiteral(" kg");
            const int bags = IntakeNumbers::wholeOr(row.value(QStringLiteral("bag_count")), 0);
            if (bags > 0)
                meta += QStringLiteral(" • Bags: ") + L10n::countOf(bags, L10n::Noun::bag);
            const auto moisture = IntakeNumbers::readDecimal(row.value(QStringLiteral("moisture_percent")));
            meta += QStringLiteral(" • Moisture: ")
                + (moisture && !row.value(QStringLiteral("moisture_percent")).isNull() ? consoleOneDecimal(*moisture) + QStringLiteral("%")
                                                                                       : QStringLiteral("—"));
            meta += QStringLiteral(" • Grade: ") + DryMillRows::first(row, {"intake_grade", "quality_grade"}, QStringLiteral("Standard"));
            const QString waybill = DryMillRows::text(row.value(QStringLiteral("waybill_number")));
            if (!waybill.isEmpty())
                meta += QStringLiteral(" • Waybill: ") + waybill;
            lines << meta;
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"lot_code"}, QStringLiteral("LOT-PARCHMENT")), lines);
            item->setData(pending ? QStringLiteral("ISSUED TO HULLING") : QStringLiteral("STORED IN SILO"), DryMillCardDelegate::BadgeRole);
            item->setData(pending ? amber : teal, DryMillCardDelegate::BadgeToneRole);
            item->setData(QStringList{pending ? QStringLiteral("View in Milling Handoffs") : QStringLiteral("Issue to Hulling Floor")},
                          DryMillCardDelegate::ButtonsRole);
        } else {
            const QVariantMap lot = consoleLotOf(row);
            const QString id = DryMillRows::text(row.value(QStringLiteral("transfer_id")));
            const bool deciding = m_inFlight.contains(id);
            QStringList lines{QStringLiteral("Lot: ") + DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot"))
                              + QStringLiteral(" • Silo: ") + DryMillRows::first(lot, {"storage_location"}, QStringLiteral("Silo Storage"))};
            QString meta = QStringLiteral("Transferred Weight: ") + consoleOneDecimal(consoleTransferKg(row)) + QStringLiteral(" kg");
            if (row.contains(QStringLiteral("issued_at")))
                meta += QStringLiteral(" • Issued At: ") + consoleTime(row.value(QStringLiteral("issued_at")));
            lines << meta;
            const QString notes = DryMillRows::text(row.value(QStringLiteral("notes")));
            if (!notes.isEmpty())
                lines << QStringLiteral("Instructions: ") + notes;
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"transfer_number"}, QStringLiteral("INT-HANDOFF")), lines);
            item->setData(QStringLiteral("AWAITING ACCEPTANCE"), DryMillCardDelegate::BadgeRole);
            item->setData(amber, DryMillCardDelegate::BadgeToneRole);
            item->setData(QStringList{QStringLiteral("Reject / Return to Silo"),
                                      deciding ? QStringLiteral("Accepting...") : QStringLiteral("Accept into Hulling Floor")},
                          DryMillCardDelegate::ButtonsRole);
            if (deciding)
                item->setData(QVariantList{0, 1}, DryMillCardDelegate::DisabledButtonsRole);
        }
        item->setData(row, kConsoleRowRole);
        model->appendRow(item);
    }
    if (currentRow >= 0 && currentRow < model->rowCount()) {
        const QSignalBlocker block(m_lists[tab]->selectionModel());
        m_lists[tab]->setCurrentIndex(model->index(currentRow, 0));
    }
}

void DryMillIncomingParchmentScreen::onCardButton(int tab, const QVariantMap &row, int button)
{
    if (tab == parchmentSilos) {
        if (row.value(QStringLiteral("processing_state")).toString() == QLatin1String("pending_processing_acceptance"))
            setSelectedTab(millingHandoffs);
        else
            openIssueDialog(row);
        return;
    }
    if (tab == millingHandoffs)
        acceptTransfer(row, button == 1);
}

void DryMillIncomingParchmentScreen::renderIntake()
{
    double expected = 0;
    QSet<QString> origins;
    for (const QVariantMap &row : m_incoming) {
        expected += IntakeNumbers::numberOr(row.value(QStringLiteral("expected_weight_kg")), 0);
        const QString origin = DryMillRows::text(row.value(QStringLiteral("origin_facility_name")));
        if (!origin.isEmpty())
            origins.insert(origin);
    }
    m_stats[0]->setText(QStringLiteral("Pending Waybills: %1    Expected Volume: %2 MT    Origin Stations: %3")
                            .arg(m_incoming.size())
                            .arg(consoleOneDecimal(expected / 1000))
                            .arg(origins.size()));
    const QList<QVariantMap> rows = shownDispatches();
    fillModel(m_models[0], rows, 0);
    m_lists[0]->setVisible(!rows.isEmpty());
    m_empty[0]->setVisible(rows.isEmpty());
    m_empty[0]->setText(QStringLiteral("No Incoming Parchment Waybills\n")
                        + (isWideLayout() ? QStringLiteral("All dispatched parchment lots have been received at this dry mill.")
                                          : QStringLiteral("All dispatched lots from washing stations have been received.")));
    renderConsole();
}

void DryMillIncomingParchmentScreen::renderConsole()
{
    const bool wide = isWideLayout();
    m_console->setVisible(wide);
    if (!wide)
        return;
    if (m_active) {
        m_emptyConsole->hide();
        if (m_wizard) {
            m_wizard->setDispatch(*m_active);
            return;
        }
        m_wizard = new DryMillParchmentReceptionWizard(
            m_state, *m_active, true,
            [this] {
                m_active.reset();
                render();
            },
            [this] {
                m_active.reset();
                refresh();
            });
        m_consoleColumn->addWidget(m_wizard);
        return;
    }
    if (m_wizard) {
        m_wizard->hide();
        m_wizard->deleteLater();
        m_wizard = nullptr;
    }
    m_emptyConsole->show();
    m_startNext->setVisible(!m_incoming.isEmpty());
}

void DryMillIncomingParchmentScreen::renderSilos()
{
    double weight = 0;
    qint64 bags = 0;
    QSet<QString> bins;
    for (const QVariantMap &row : m_stored) {
        weight += IntakeNumbers::numberOr(row.value(QStringLiteral("weight_kg")), 0);
        bags += IntakeNumbers::wholeOr(row.value(QStringLiteral("bag_count")), 0);
        bins.insert(DryMillRows::text(row.value(QStringLiteral("storage_location"))));
    }
    m_stats[1]->setText(QStringLiteral("Stored Parchment: %1 MT    Silo Bags: %2    Active Silo Bins: %3    Parchment Lots: %4")
                            .arg(consoleOneDecimal(weight / 1000))
                            .arg(QLocale(QLocale::English).toString(bags))
                            .arg(bins.size())
                            .arg(m_stored.size()));
    const QList<QVariantMap> rows = shownLots();
    fillModel(m_models[1], rows, 1);
    m_lists[1]->setVisible(!rows.isEmpty());
    m_empty[1]->setVisible(rows.isEmpty());
    m_empty[1]->setText(QStringLiteral("No Parchment in Silo Storage\nOnce parchment waybills are accepted at the "
                                       "weighbridge, stored lots appear here ready to issue to hulling."));
}

void DryMillIncomingParchmentScreen::renderHandoffs()
{
    double weight = 0;
    for (const QVariantMap &row : m_transfers)
        weight += consoleTransferKg(row);
    m_stats[2]->setText(QStringLiteral("Awaiting Milling: %1    Handoff Weight: %2 MT")
                            .arg(m_transfers.size())
                            .arg(consoleOneDecimal(weight / 1000)));
    const QList<QVariantMap> rows = shownTransfers();
    fillModel(m_models[2], rows, 2);
    m_lists[2]->setVisible(!rows.isEmpty());
    m_empty[2]->setVisible(rows.isEmpty());
    m_empty[2]->setText(QStringLiteral("No Pending Hulling Handoffs\nLots issued from Silo Storage to the Hulling Floor "
                                       "will appear here for operator acceptance."));
}

void DryMillIncomingParchmentScreen::openReceptionWizard(const QVariantMap &row)
{
    if (isWideLayout()) {
        m_active = row;
        render();
        return;
    }
    QPointer<DryMillIncomingParchmentScreen> self(this);
    auto opened = [](QPointer<DryMillIncomingParchmentScreen> screen, QVariantMap dispatch) -> QCoro::Task<> {
        co_await openDryMillParchmentReceptionWizard(screen.data(), std::move(dispatch));
        if (screen)
            co_await screen->refresh();
    };
    opened(self, row);
}

void DryMillIncomingParchmentScreen::openIssueDialog(const QVariantMap &lot)
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Issue to Hulling Floor");
    options.titleIcon = QStringLiteral("factory");
    options.desktopMaxWidth = 520;
    options.expandBody = false;
    auto *dialog = new ModalDialog(this, options);
    dialog->setObjectName(QStringLiteral("issueToHullingDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(dialog->sideMargin(), 0, dialog->sideMargin(), 4);
    column->setSpacing(8);
    auto *summary = new QLabel(DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot")) + QStringLiteral("  [")
                               + DryMillRows::first(lot, {"storage_location"}, QStringLiteral("Silo Storage")) + QStringLiteral("]\nClient: ")
                               + DryMillRows::first(lot, {"client_name"}, QStringLiteral("Client Account")) + QStringLiteral("\nAvailable: ")
                               + consoleOneDecimal(IntakeNumbers::numberOr(lot.value(QStringLiteral("weight_kg")), 0))
                               + QStringLiteral(" kg (") + L10n::countOf(IntakeNumbers::wholeOr(lot.value(QStringLiteral("bag_count")), 0), L10n::Noun::bag)
                               + QLatin1Char(')'));
    summary->setWordWrap(true);
    column->addWidget(summary);
    column->addWidget(new QLabel(QStringLiteral("Target Milling Line")));
    auto *line = new QLineEdit(QStringLiteral("Hulling Line 1"));
    line->setObjectName(QStringLiteral("millingLine"));
    line->setPlaceholderText(QStringLiteral("e.g. Line 1 Huller & Grader"));
    column->addWidget(line);
    column->addWidget(new QLabel(QStringLiteral("Handover Instructions / Notes")));
    auto *notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("handoverNotes"));
    notes->setPlaceholderText(QStringLiteral("e.g. Screen 18/16 export separation, target 80% out-turn"));
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 28);
    column->addWidget(notes);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelIssue"));
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    auto *issue = new QPushButton(QStringLiteral("Issue to Hulling"));
    issue->setObjectName(QStringLiteral("confirmIssue"));
    column->addWidget(dialog->actionRow({cancel, issue}));
    connect(cancel, &QPushButton::clicked, dialog, &ModalDialog::reject);
    QPointer<ModalDialog> guard(dialog);
    connect(issue, &QPushButton::clicked, this, [this, guard, lot, line, notes, cancel, issue] {
        auto run = [](QPointer<DryMillIncomingParchmentScreen> screen, QPointer<ModalDialog> dlg, QVariantMap row, QString lineText,
                      QString notesText, QPushButton *cancelButton, QPushButton *issueButton) -> QCoro::Task<> {
            cancelButton->setEnabled(false);
            issueButton->setEnabled(false);
            issueButton->setText(QStringLiteral("Issuing..."));
            if (!screen)
                co_return;
            const bool issued = co_await screen->issueToHulling(row, lineText, notesText);
            if (!dlg)
                co_return;
            if (issued) {
                dlg->accept();
                co_return;
            }
            cancelButton->setEnabled(true);
            issueButton->setEnabled(true);
            issueButton->setText(QStringLiteral("Issue to Hulling"));
        };
        run(QPointer<DryMillIncomingParchmentScreen>(this), guard, lot, line->text(), notes->toPlainText(), cancel, issue);
    });
    dialog->open();
}

QCoro::Task<bool> DryMillIncomingParchmentScreen::issueToHulling(QVariantMap lot, QString line, QString notes)
{
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    const QString lotId = DryMillRows::text(lot.value(QStringLiteral("aggregate_lot_id")));
    const QString code = DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot"));
    const QString text = line.trimmed() + QStringLiteral(" - ") + notes.trimmed();
    std::exception_ptr failure;
    try {
        co_await state->issueLotToProcessing(lotId, std::nullopt, text, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    if (failure) {
        AppToast::error(this, QStringLiteral("Transfer failed: ") + DryMillErrorText::shown(failure));
        co_return false;
    }
    AppToast::success(this, QStringLiteral("Lot ") + code + QStringLiteral(" transferred to Hulling floor. Operator acceptance pending."),
                      QStringLiteral("Handoff Issued"));
    refresh();
    setSelectedTab(millingHandoffs);
    co_return true;
}

QCoro::Task<> DryMillIncomingParchmentScreen::acceptTransfer(QVariantMap transfer, bool accept)
{
    QPointer<DryMillIncomingParchmentScreen> self(this);
    AppState *state = &m_state;
    const QString id = DryMillRows::text(transfer.value(QStringLiteral("transfer_id")));
    const QString label = DryMillRows::first(transfer, {"transfer_number"}, QStringLiteral("Handoff"));
    if (m_inFlight.contains(id))
        co_return;
    m_inFlight.insert(id);
    render();
    std::exception_ptr failure;
    try {
        co_await state->acceptLotForProcessing(accept, id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        AppToast::error(this, QStringLiteral("Handoff acceptance failed: ") + DryMillErrorText::shown(failure));
    } else if (accept) {
        // "OPEN HULLING" leads to the milling runs: the bottom tab in a narrow window of its
        // own, the workstation view otherwise. The bar stays until closed or acted on.
        const bool embedded = m_embedded;
        auto openHulling = [self, state, embedded] {
            if (!self)
                return;
            if (!embedded && self->window()->width() < DesktopModalHelper::kDesktopWidth)
                state->setTabIndex(1);
            else
                state->setAggregatorDesktopView(AggregatorDesktopView::processingRuns);
        };
        AppSnackBar::showWithAction(this, QStringLiteral("Lot accepted into Hulling Floor (") + label + QStringLiteral("). Ready for milling run."),
                                    AppSnackBar::Tone::success,
                                    {QStringLiteral("OPEN HULLING"), openHulling, ToastGlyph::checkCircle},
                                    AppSnackBar::kUntilDismissed, QStringLiteral("handoffSnack"));
        refresh();
    } else {
        AppSnackBar::showWithAction(this, QStringLiteral("Lot rejected and returned to Silo Storage (") + label + QStringLiteral(")."),
                                    AppSnackBar::Tone::error, {QString(), {}, ToastGlyph::undo},
                                    std::chrono::milliseconds(4000), QStringLiteral("handoffSnack"));
        refresh();
    }
    m_inFlight.remove(id);
    render();
}
