#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"

#include "l10n/shown_dates.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_errors.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_error_text.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "screens/kyc/kyc_ui.h"
#include "services/app_state.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "services/intake/intake_numbers.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/modal_dialog.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_icon.h"

#include <QtCore/QDateTime>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

constexpr int kConsoleRowRole = Qt::UserRole + 1;

QString consoleOneDecimal(double value)
{
    const double rounded = std::round(value * 10) / 10;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1);
}

// A stored time as "MMM d · HH:mm" in local time; one that cannot be read is shown as it came.
QString consoleTime(const QVariant &value)
{
    const QString shown = L10n::storedDateTime(value, QStringLiteral("MMM d · HH:mm"));
    const QString raw = value.isNull() ? QString() : value.toString();
    return shown == L10n::missingValue() && !raw.isEmpty() ? raw : shown;
}

const QColor kConsoleTeal(0x0F, 0x76, 0x6E);

// Moisture by range: green from 10.0 to 12.0 inclusive, amber above, red below.
QColor consoleMoistureTone(double percent)
{
    if (percent > 12.0)
        return QColor(0xB4, 0x53, 0x09);
    if (percent < 10.0)
        return QColor(0xB9, 0x1C, 0x1C);
    return QColor(0x15, 0x80, 0x3D);
}

// An icon on a round tinted disc (the empty states).
QLabel *consoleDisc(const QString &icon, const QColor &ink, const QColor &fill)
{
    auto *disc = AppIcon::label(icon, 30, ink);
    disc->setFixedSize(64, 64);
    disc->setAlignment(Qt::AlignCenter);
    disc->setStyleSheet(QStringLiteral("background: %1; border-radius: 32px;").arg(fill.name()));
    return disc;
}

QToolButton *consoleRefreshButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(AppIcon::icon(QStringLiteral("refresh"), 20, kConsoleTeal));
    button->setToolTip(QStringLiteral("Refresh"));
    button->setAccessibleName(QStringLiteral("Refresh"));
    button->setStyleSheet(QStringLiteral("QToolButton { background: #ccfbf1; border: none; border-radius: 18px; }"
                                         "QToolButton:hover { background: #99f6e4; }"));
    button->setFixedSize(36, 36);
    return button;
}

struct ConsoleStat {
    const char *label;
    const char *icon;
    QRgb accent;
    QRgb tint;
};
// The statistics of each tab, over all loaded rows.
const ConsoleStat kConsoleStats[3][4] = {
    {{"Pending Waybills", "local_shipping", 0x1D4ED8, 0xDBEAFE},
     {"Expected Volume", "scale", 0x0F766E, 0xCCFBF1},
     {"Origin Stations", "hub", 0x7C3AED, 0xEDE9FE},
     {nullptr, nullptr, 0, 0}},
    {{"Stored Parchment", "inventory", 0x0F766E, 0xCCFBF1},
     {"Silo Bags", "inventory_box", 0x1D4ED8, 0xDBEAFE},
     {"Active Silo Bins", "warehouse", 0x7C3AED, 0xEDE9FE},
     {"Parchment Lots", "layers", 0xB45309, 0xFEF3C7}},
    {{"Awaiting Milling", "hourglass", 0xB45309, 0xFEF3C7},
     {"Handoff Weight", "scale", 0x0F766E, 0xCCFBF1},
     {nullptr, nullptr, 0, 0},
     {nullptr, nullptr, 0, 0}},
};

// A small card: the icon on a tinted square, beside it the label above the bold value,
// each one line cut with an ellipsis. `value` receives the value's label.
QFrame *consoleStatCard(const QString &label, const QString &icon, const QColor &accent, const QColor &tint,
                        ElidedLabel **value)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("consoleStatCard"));
    card->setStyleSheet(QStringLiteral("#consoleStatCard { background: white; border: 1px solid #e2e8f0; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    auto *square = AppIcon::label(icon, 18, accent);
    square->setFixedSize(34, 34);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name()));
    row->addWidget(square);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(label);
    name->setObjectName(QStringLiteral("consoleStatLabel"));
    name->setStyleSheet(QStringLiteral("color: #64748b; font-size: 11px;"));
    texts->addWidget(name);
    auto *shown = new ElidedLabel(QString());
    shown->setObjectName(QStringLiteral("consoleStatValue"));
    shown->setStyleSheet(QStringLiteral("color: #0f172a; font-size: 15px; font-weight: 700;"));
    texts->addWidget(shown);
    row->addLayout(texts, 1);
    *value = shown;
    return card;
}

// Centred: a check-circle icon in a green disc, the bold title and the message under it,
// at most 380 px wide.
QWidget *consoleEmptyState(int tab, QLabel **title, QLabel **message)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("consoleEmpty%1").arg(tab));
    box->setMaximumWidth(380);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(consoleDisc(QStringLiteral("check_circle"), QColor(0x15, 0x80, 0x3D), QColor(0xDC, 0xFC, 0xE7)), 0,
                      Qt::AlignHCenter);
    *title = new QLabel;
    (*title)->setObjectName(QStringLiteral("consoleEmptyTitle%1").arg(tab));
    (*title)->setAlignment(Qt::AlignCenter);
    (*title)->setWordWrap(true);
    (*title)->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #0f172a;"));
    column->addWidget(*title);
    *message = new QLabel;
    (*message)->setObjectName(QStringLiteral("consoleEmptyMessage%1").arg(tab));
    (*message)->setAlignment(Qt::AlignCenter);
    (*message)->setWordWrap(true);
    (*message)->setStyleSheet(QStringLiteral("color: #475569;"));
    column->addWidget(*message);
    column->addStretch(2);
    return box;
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
// The waybills' hint of the narrow layout, which does not search the vehicle.
const char *const kConsoleNarrowWaybillHint = "Search waybills, co-ops, vehicle...";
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
        // The narrow layout's refresh sits in the bar; the wide one's beside the tabs.
        m_barRefresh = consoleRefreshButton(bar);
        m_barRefresh->setObjectName(QStringLiteral("consoleBarRefresh"));
        connect(m_barRefresh, &QToolButton::clicked, this, [this] { refresh(); });
        bar->layout()->addWidget(m_barRefresh);
        column->addWidget(bar);
    }
    m_header = new QFrame(this);
    m_header->setObjectName(QStringLiteral("consoleHeader"));
    m_headerGrid = new QGridLayout(m_header);
    m_headerGrid->setContentsMargins(16, 12, 16, 4);
    m_headerGrid->setHorizontalSpacing(12);
    m_headerGrid->setVerticalSpacing(8);
    m_headerLead = new QWidget;
    auto *leadRow = new QHBoxLayout(m_headerLead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->addWidget(AppIcon::label(QStringLiteral("warehouse"), 28, kConsoleTeal), 0, Qt::AlignTop);
    auto *leadText = new QVBoxLayout;
    leadText->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Dry Mill Inward & Milling Console"));
    title->setObjectName(QStringLiteral("consoleTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    title->setWordWrap(true);
    leadText->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Weighbridge intake reconciliation, silo bay custody, and hulling floor handoffs."));
    subtitle->setObjectName(QStringLiteral("consoleSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: #64748b;"));
    leadText->addWidget(subtitle);
    leadRow->addLayout(leadText, 1);


    auto *track = new QFrame;
    track->setObjectName(QStringLiteral("consoleTabTrack"));
    track->setStyleSheet(QStringLiteral("#consoleTabTrack { background: #e2e8f0; border-radius: 12px; }"));
    track->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *tabRow = new QHBoxLayout(track);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    static const char *const tabIcons[] = {"scale", "inventory_box", "factory"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("consoleTab%1").arg(i));
        button->setCheckable(true);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; border: none; border-radius: 9px; padding: 0 10px; }"
            "QPushButton:checked { background: white; border: 1px solid #cbd5e1; }"));
        auto *inner = new QHBoxLayout(button);
        inner->setContentsMargins(10, 0, 10, 0);
        inner->setSpacing(6);
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("consoleTabIcon%1").arg(i));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setProperty("icon", QString::fromLatin1(tabIcons[i]));
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("consoleTabLabel%1").arg(i));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *badge = new QLabel;
        badge->setObjectName(QStringLiteral("consoleTabBadge%1").arg(i));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setAlignment(Qt::AlignCenter);
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        inner->addStretch(1);
        inner->addWidget(icon, 0, Qt::AlignVCenter);
        inner->addWidget(label, 0, Qt::AlignVCenter);
        inner->addWidget(badge, 0, Qt::AlignVCenter);
        inner->addStretch(1);
        connect(button, &QPushButton::clicked, this, [this, i] { setSelectedTab(i); });
        tabRow->addWidget(button, 1);
        m_tabButtons.append(button);
        m_tabIcons.append(icon);
        m_tabLabels.append(label);
        m_tabBadges.append(badge);
    }
    m_tabTrack = track;
    m_headerRefresh = consoleRefreshButton(m_header);
    m_headerRefresh->setObjectName(QStringLiteral("consoleRefresh"));
    connect(m_headerRefresh, &QToolButton::clicked, this, [this] { refresh(); });
    arrangeHeader(true);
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
        auto *stats = new QHBoxLayout;
        stats->setSpacing(8);
        for (const ConsoleStat &stat : kConsoleStats[tab]) {
            if (!stat.label)
                break;
            ElidedLabel *value = nullptr;
            stats->addWidget(consoleStatCard(QString::fromLatin1(stat.label), QString::fromLatin1(stat.icon),
                                             QColor::fromRgb(stat.accent), QColor::fromRgb(stat.tint), &value), 1);
            value->setObjectName(QStringLiteral("consoleStat%1_%2").arg(tab).arg(m_statValues[tab].size()));
            m_statValues[tab].append(value);
        }
        left->addLayout(stats);
        auto *search = new QLineEdit;
        search->setObjectName(QStringLiteral("consoleSearch%1").arg(tab));
        search->setPlaceholderText(QString::fromLatin1(kConsoleSearchHints[tab]));
        search->setClearButtonEnabled(true);
        // A search icon in front of the hint.
        search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor(0x64, 0x74, 0x8B)), QLineEdit::LeadingPosition);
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
        m_empty[tab] = consoleEmptyState(tab, &m_emptyTitle[tab], &m_emptyMessage[tab]);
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
            m_emptyConsole->setObjectName(QStringLiteral("emptyConsole"));
            auto *emptyColumn = new QVBoxLayout(m_emptyConsole);
            emptyColumn->addStretch(1);
            emptyColumn->addWidget(consoleDisc(QStringLiteral("scale"), kConsoleTeal, QColor(0xCC, 0xFB, 0xF1)), 0, Qt::AlignHCenter);
            auto *terminalTitle = new QLabel(QStringLiteral("Weighbridge Reception Terminal"));
            terminalTitle->setObjectName(QStringLiteral("emptyConsoleTitle"));
            terminalTitle->setAlignment(Qt::AlignCenter);
            terminalTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #0f172a;"));
            emptyColumn->addWidget(terminalTitle, 0, Qt::AlignHCenter);
            auto *empty = new QLabel(QStringLiteral("Select an incoming waybill from the list on the left to verify physical "
                                                    "security seals, record electronic weighbridge gross weight, complete moisture "
                                                    "testing, and accept coffee into mill custody."));
            empty->setObjectName(QStringLiteral("emptyConsoleText"));
            empty->setWordWrap(true);
            empty->setAlignment(Qt::AlignCenter);
            empty->setMaximumWidth(460);
            empty->setStyleSheet(QStringLiteral("color: #475569;"));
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

void DryMillIncomingParchmentScreen::arrangeHeader(bool tabsBesideTitle)
{
    // The tabs stand at the right of the title while the width holds both, else under it.
    m_headerGrid->removeWidget(m_headerLead);
    m_headerGrid->removeWidget(m_tabTrack);
    m_headerGrid->removeWidget(m_headerRefresh);
    m_headerGrid->addWidget(m_headerLead, 0, 0);
    m_headerGrid->addWidget(m_headerRefresh, 0, 2, Qt::AlignVCenter);
    if (tabsBesideTitle)
        m_headerGrid->addWidget(m_tabTrack, 0, 1, Qt::AlignVCenter);
    else
        m_headerGrid->addWidget(m_tabTrack, 1, 0, 1, 3);
    m_headerGrid->setColumnStretch(0, 1);
    m_tabsBesideTitle = tabsBesideTitle;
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

QString DryMillIncomingParchmentScreen::lotSender(const QVariantMap &lot) const
{
    const QString origin = DryMillRows::text(lot.value(QStringLiteral("origin_facility_name")));
    if (!origin.isEmpty())
        return origin;
    return m_senderByWaybill.value(DryMillRows::text(lot.value(QStringLiteral("waybill_number"))));
}

QList<QVariantMap> DryMillIncomingParchmentScreen::shownLots() const
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : m_stored) {
        QStringList fields;
        for (const char *key : {"lot_code", "storage_location", "client_name", "origin_facility_name", "waybill_number"})
            fields << DryMillRows::text(row.value(QString::fromLatin1(key)));
        fields << lotSender(row);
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
        for (const QVariantMap &row : m_incoming) {
            const QString waybill = DryMillRows::text(row.value(QStringLiteral("waybill_number")));
            const QString sender = DryMillRows::text(row.value(QStringLiteral("origin_facility_name")));
            if (!waybill.isEmpty() && !sender.isEmpty())
                m_senderByWaybill.insert(waybill, sender);
        }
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
    // Wide: the header card with its title, the tabs and their refresh; narrow: the bar's
    // refresh and the tabs alone, with short labels.
    m_headerLead->setVisible(wide);
    m_headerRefresh->setVisible(wide);
    if (m_barRefresh)
        m_barRefresh->setVisible(!wide);
    m_header->setStyleSheet(wide ? QStringLiteral("#consoleHeader { background: white; border-bottom: 1px solid #e2e8f0; }")
                                 : QString());
    for (int i = 0; i < 3; ++i) {
        const int count = i == 0 ? m_incoming.size() : (i == 1 ? m_stored.size() : m_transfers.size());
        const bool selected = i == m_selectedTab;
        m_tabButtons[i]->setChecked(selected);
        m_tabButtons[i]->setAccessibleName(QString::fromLatin1(wide ? kConsoleWideLabels[i] : kConsoleNarrowLabels[i]));
        m_tabLabels[i]->setText(QString::fromLatin1(wide ? kConsoleWideLabels[i] : kConsoleNarrowLabels[i]));
        m_tabLabels[i]->setStyleSheet(selected ? QStringLiteral("color: #0f172a; font-weight: 700; background: transparent;")
                                               : QStringLiteral("color: #475569; background: transparent;"));
        m_tabIcons[i]->setPixmap(AppIcon::icon(m_tabIcons[i]->property("icon").toString(), 18,
                                               selected ? kConsoleTeal : QColor(0x64, 0x74, 0x8B))
                                     .pixmap(18, 18));
        // A count shows only above 0: solid in the badge colour (teal where none) on the
        // selected tab, a pale tint with a dark number on the others.
        const bool amber = i == millingHandoffs;
        m_tabBadges[i]->setVisible(count > 0);
        m_tabBadges[i]->setText(QString::number(count));
        m_tabBadges[i]->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; min-width: 8px; min-height: 18px;"
                           " max-height: 18px; padding: 0 5px; font-size: 11px; font-weight: 700; }")
                .arg(selected ? (amber ? QStringLiteral("#b45309") : QStringLiteral("#0f766e"))
                              : (amber ? QStringLiteral("#fef3c7") : QStringLiteral("#e2e8f0")),
                     selected ? QStringLiteral("white") : (amber ? QStringLiteral("#78350f") : QStringLiteral("#1e293b"))));
        m_tabBadges[i]->setProperty("solid", selected);
        // The button is as wide as its icon, label and badge: its own caption is empty.
        m_tabButtons[i]->layout()->activate();
        m_tabButtons[i]->setMinimumWidth(m_tabButtons[i]->layout()->sizeHint().width());
    }
    if (auto *waybills = findChild<QLineEdit *>(QStringLiteral("consoleSearch0")))
        waybills->setPlaceholderText(QString::fromLatin1(wide ? kConsoleSearchHints[0] : kConsoleNarrowWaybillHint));
    const bool beside = wide && width() >= 980;
    if (beside != m_tabsBesideTitle)
        arrangeHeader(beside);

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
    const QColor green(0x15, 0x80, 0x3D);
    const QColor red(0xB9, 0x1C, 0x1C);
    for (const QVariantMap &row : rows) {
        QStandardItem *item = nullptr;
        if (tab == weighbridgeIntake) {
            const bool selected = m_active && DryMillRows::text(m_active->value(QStringLiteral("dispatch_id")))
                                                  == DryMillRows::text(row.value(QStringLiteral("dispatch_id")));
            QStringList lines{DryMillRows::first(row, {"origin_facility_name"}, QStringLiteral("Origin Washing Station"))};
            QString meta = QStringLiteral("Expected: ")
                + consoleOneDecimal(IntakeNumbers::numberOr(row.value(QStringLiteral("expected_weight_kg")), 0)) + QStringLiteral(" kg");
            // bag_count, else expected_bag_count, else 0.
            const QVariant ownBags = row.value(QStringLiteral("bag_count"));
            const QVariant bagValue = ownBags.isValid() && !ownBags.isNull() ? ownBags : row.value(QStringLiteral("expected_bag_count"));
            const int bags = IntakeNumbers::wholeOr(bagValue, 0);
            if (bags > 0)
                meta += QStringLiteral(" • Bags: ") + QString::number(bags) + QStringLiteral(" bags");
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
            item->setData(QVariantList{QColor(), teal}, DryMillCardDelegate::LineTonesRole);
            const bool activeCard = selected && isWideLayout();
            item->setData(activeCard ? QStringLiteral("ACTIVE CONSOLE") : QStringLiteral("IN TRANSIT"), DryMillCardDelegate::BadgeRole);
            item->setData(activeCard ? teal : blue, DryMillCardDelegate::BadgeToneRole);
            item->setData(activeCard, DryMillCardDelegate::ActiveRole);
            // The press on the button is a press on the card, whose click opens the reception.
            item->setData(QStringList{activeCard ? QStringLiteral("Active in Console") : QStringLiteral("Receive at Weighbridge")},
                          DryMillCardDelegate::ButtonsRole);
        } else if (tab == parchmentSilos) {
            const bool pending = row.value(QStringLiteral("processing_state")).toString() == QLatin1String("pending_processing_acceptance");
            // The client and the sender; a lot whose row names no client is the sender's, and
            // the sender is named once.
            const QString sender = lotSender(row);
            const QString client = DryMillRows::text(row.value(QStringLiteral("client_name")));
            QStringList lines{client.isEmpty() && !sender.isEmpty()
                                  ? sender
                                  : (client.isEmpty() ? QStringLiteral("Client Account") : client) + QStringLiteral(" • ")
                                        + (sender.isEmpty() ? QStringLiteral("Washing Station") : sender)};
            QString meta = QStringLiteral("Silo Weight: ")
                + consoleOneDecimal(IntakeNumbers::numberOr(row.value(QStringLiteral("weight_kg")), 0)) + QStringLiteral(" kg");
            const int bags = IntakeNumbers::wholeOr(row.value(QStringLiteral("bag_count")), 0);
            if (bags > 0)
                meta += QStringLiteral(" • Bags: ") + QString::number(bags) + QStringLiteral(" bags");
            lines << meta;
            // A lot whose moisture was never measured shows the missing mark, not a figure.
            const QVariant moistureValue = row.value(QStringLiteral("moisture_percent"));
            const auto moisture = moistureValue.isNull() ? std::nullopt : IntakeNumbers::readDecimal(moistureValue);
            lines << QStringLiteral("Moisture: ") + (moisture ? consoleOneDecimal(*moisture) + QStringLiteral("%") : QStringLiteral("—"));
            QString grade = QStringLiteral("Grade: ") + DryMillRows::first(row, {"intake_grade", "quality_grade"}, QStringLiteral("Standard"));
            const QString waybill = DryMillRows::text(row.value(QStringLiteral("waybill_number")));
            if (!waybill.isEmpty())
                grade += QStringLiteral(" • Waybill: ") + waybill;
            lines << grade;
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"lot_code"}, QStringLiteral("LOT-PARCHMENT")), lines);
            item->setData(DryMillRows::first(row, {"storage_location"}, QStringLiteral("Silo Storage")), DryMillCardDelegate::ChipRole);
            item->setData(QVariantList{QColor(), teal, moisture ? consoleMoistureTone(*moisture) : QColor()},
                          DryMillCardDelegate::LineTonesRole);
            item->setData(pending ? QStringLiteral("ISSUED TO HULLING") : QStringLiteral("STORED IN SILO"), DryMillCardDelegate::BadgeRole);
            item->setData(pending ? amber : green, DryMillCardDelegate::BadgeToneRole);
            if (pending) {
                item->setData(amber, DryMillCardDelegate::BorderToneRole);
                item->setData(-1, DryMillCardDelegate::FilledButtonRole);
            }
            item->setData(QStringList{pending ? QStringLiteral("View in Milling Handoffs") : QStringLiteral("Issue to Hulling Floor")},
                          DryMillCardDelegate::ButtonsRole);
        } else {
            const QVariantMap lot = consoleLotOf(row);
            const QString id = DryMillRows::text(row.value(QStringLiteral("transfer_id")));
            const bool deciding = m_inFlight.contains(id);
            QStringList lines{QStringLiteral("Lot: ") + DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot"))};
            QString meta = QStringLiteral("Transferred Weight: ") + consoleOneDecimal(consoleTransferKg(row)) + QStringLiteral(" kg");
            if (row.contains(QStringLiteral("issued_at")))
                meta += QStringLiteral(" • Issued At: ") + consoleTime(row.value(QStringLiteral("issued_at")));
            lines << meta;
            const QString notes = DryMillRows::text(row.value(QStringLiteral("notes")));
            if (!notes.isEmpty())
                lines << QStringLiteral("Instructions: ") + notes;
            item = DryMillCardDelegate::cardItem(row, DryMillRows::first(row, {"transfer_number"}, QStringLiteral("INT-HANDOFF")), lines);
            item->setData(DryMillRows::first(lot, {"storage_location"}, QStringLiteral("Silo Storage")), DryMillCardDelegate::ChipRole);
            item->setData(QVariantList{QColor(), teal}, DryMillCardDelegate::LineTonesRole);
            item->setData(QStringLiteral("AWAITING ACCEPTANCE"), DryMillCardDelegate::BadgeRole);
            item->setData(amber, DryMillCardDelegate::BadgeToneRole);
            item->setData(amber, DryMillCardDelegate::BorderToneRole);
            item->setData(QStringList{QStringLiteral("Reject / Return to Silo"), QStringLiteral("Accept into Hulling Floor")},
                          DryMillCardDelegate::ButtonsRole);
            item->setData(QVariantList{red, green}, DryMillCardDelegate::ButtonTonesRole);
            if (deciding) {
                item->setData(QVariantList{0, 1}, DryMillCardDelegate::DisabledButtonsRole);
                item->setData(1, DryMillCardDelegate::BusyButtonRole);
            }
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
    m_statValues[0][0]->setFullText(QString::number(m_incoming.size()));
    m_statValues[0][1]->setFullText(consoleOneDecimal(expected / 1000) + QStringLiteral(" MT"));
    m_statValues[0][2]->setFullText(QString::number(origins.size()));
    const QList<QVariantMap> rows = shownDispatches();
    fillModel(m_models[0], rows, 0);
    m_lists[0]->setVisible(!rows.isEmpty());
    m_empty[0]->setVisible(rows.isEmpty());
    m_emptyTitle[0]->setText(QStringLiteral("No Incoming Parchment Waybills"));
    m_emptyMessage[0]->setText(isWideLayout() ? QStringLiteral("All dispatched parchment lots have been received at this dry mill.")
                                              : QStringLiteral("All dispatched lots from washing stations have been received."));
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
    m_statValues[1][0]->setFullText(consoleOneDecimal(weight / 1000) + QStringLiteral(" MT"));
    m_statValues[1][1]->setFullText(QLocale(QLocale::English).toString(bags));
    m_statValues[1][2]->setFullText(QString::number(bins.size()));
    m_statValues[1][3]->setFullText(QString::number(m_stored.size()));
    const QList<QVariantMap> rows = shownLots();
    fillModel(m_models[1], rows, 1);
    m_lists[1]->setVisible(!rows.isEmpty());
    m_empty[1]->setVisible(rows.isEmpty());
    m_emptyTitle[1]->setText(QStringLiteral("No Parchment in Silo Storage"));
    m_emptyMessage[1]->setText(QStringLiteral("Once parchment waybills are accepted at the weighbridge, stored lots appear here "
                                              "ready to issue to hulling."));
}

void DryMillIncomingParchmentScreen::renderHandoffs()
{
    double weight = 0;
    for (const QVariantMap &row : m_transfers)
        weight += consoleTransferKg(row);
    m_statValues[2][0]->setFullText(QString::number(m_transfers.size()));
    m_statValues[2][1]->setFullText(consoleOneDecimal(weight / 1000) + QStringLiteral(" MT"));
    const QList<QVariantMap> rows = shownTransfers();
    fillModel(m_models[2], rows, 2);
    m_lists[2]->setVisible(!rows.isEmpty());
    m_empty[2]->setVisible(rows.isEmpty());
    m_emptyTitle[2]->setText(QStringLiteral("No Pending Hulling Handoffs"));
    m_emptyMessage[2]->setText(QStringLiteral("Lots issued from Silo Storage to the Hulling Floor will appear here for operator "
                                              "acceptance."));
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
    options.desktopMaxWidth = 480;
    options.expandBody = false;
    auto *dialog = new ModalDialog(this, options);
    dialog->setObjectName(QStringLiteral("issueToHullingDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(dialog->sideMargin(), 0, dialog->sideMargin(), 4);
    column->setSpacing(8);
    auto *summary = new QFrame;
    summary->setObjectName(QStringLiteral("issueSummary"));
    summary->setStyleSheet(QStringLiteral("#issueSummary { background: #f8fafc; border: 1px solid #e2e8f0; border-radius: 10px; }"));
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(12, 10, 12, 10);
    summaryColumn->setSpacing(4);
    auto *codeRow = new QHBoxLayout;
    auto *code = new QLabel(DryMillRows::first(lot, {"lot_code"}, QStringLiteral("Parchment Lot")));
    code->setObjectName(QStringLiteral("issueLotCode"));
    code->setStyleSheet(QStringLiteral("font-family: monospace; font-weight: 700; color: #0f172a;"));
    codeRow->addWidget(code);
    auto *chip = new QLabel(DryMillRows::first(lot, {"storage_location"}, QStringLiteral("Silo Storage")));
    chip->setObjectName(QStringLiteral("issueLocation"));
    chip->setStyleSheet(QStringLiteral("QLabel { background: #e2e8f0; color: #334155; %1 }").arg(AppTheme::Pill::label(11, 2, 8)));
    codeRow->addWidget(chip);
    codeRow->addStretch(1);
    summaryColumn->addLayout(codeRow);
    const QString clientName = DryMillRows::text(lot.value(QStringLiteral("client_name")));
    const QString sender = lotSender(lot);
    auto *client = new QLabel(QStringLiteral("Client: ")
                              + (!clientName.isEmpty() ? clientName
                                 : !sender.isEmpty()   ? sender
                                                       : QStringLiteral("Client Account")));
    client->setObjectName(QStringLiteral("issueClient"));
    summaryColumn->addWidget(client);
    auto *available = new QLabel(QStringLiteral("Available: ")
                                 + consoleOneDecimal(IntakeNumbers::numberOr(lot.value(QStringLiteral("weight_kg")), 0))
                                 + QStringLiteral(" kg (") + QString::number(IntakeNumbers::wholeOr(lot.value(QStringLiteral("bag_count")), 0))
                                 + QStringLiteral(" bags)"));
    available->setObjectName(QStringLiteral("issueAvailable"));
    summaryColumn->addWidget(available);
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
    issue->setIcon(AppIcon::icon(QStringLiteral("send"), 18, QColor(Qt::white)));
    auto *issueSpinner = new BusyIndicator(16, issue, Qt::white);
    issueSpinner->setObjectName(QStringLiteral("issueSpinner"));
    issueSpinner->hide();
    column->addWidget(dialog->actionRow({cancel, issue}));
    connect(cancel, &QPushButton::clicked, dialog, &ModalDialog::reject);
    QPointer<ModalDialog> guard(dialog);
    connect(issue, &QPushButton::clicked, this, [this, guard, lot, line, notes, cancel, issue, issueSpinner] {
        auto run = [](QPointer<DryMillIncomingParchmentScreen> screen, QPointer<ModalDialog> dlg, QVariantMap row, QString lineText,
                      QString notesText, QPushButton *cancelButton, QPushButton *issueButton,
                      QWidget *spinner) -> QCoro::Task<> {
            // While the issue runs both actions rest and the small spinner stands in for the icon.
            auto busy = [=](bool on) {
                cancelButton->setEnabled(!on);
                issueButton->setEnabled(!on);
                issueButton->setIcon(on ? QIcon() : AppIcon::icon(QStringLiteral("send"), 18, QColor(Qt::white)));
                spinner->setVisible(on);
                const int text = issueButton->fontMetrics().horizontalAdvance(issueButton->text());
                spinner->move(qMax(8, (issueButton->width() - text) / 2 - 24), (issueButton->height() - 16) / 2);
            };
            busy(true);
            if (!screen)
                co_return;
            const bool issued = co_await screen->issueToHulling(row, lineText, notesText);
            if (!dlg)
                co_return;
            if (issued) {
                dlg->accept();
                co_return;
            }
            busy(false);
        };
        run(QPointer<DryMillIncomingParchmentScreen>(this), guard, lot, line->text(), notes->toPlainText(), cancel, issue,
            issueSpinner);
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
