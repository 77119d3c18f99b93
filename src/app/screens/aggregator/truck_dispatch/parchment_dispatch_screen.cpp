#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"

#include "screens/aggregator/lots/lot_form_widgets.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/truck_dispatch/mill_dispatch_waybill_sheet.h"
#include "screens/aggregator/truck_dispatch/parchment_lot_list.h"
#include "screens/kyc/kyc_ui.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/field_errors.h"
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

namespace {

using ParchmentDispatch::Choice;

constexpr QRgb kMillTeal = 0xFF0F766E;
const QStringList &millTitles()
{
    static const QStringList list{QStringLiteral("Mill Dispatch"), QStringLiteral("Destinations"),
                              QStringLiteral("Transport & waybill")};
    return list;
}

QLabel *millLabel(const QString &text, const char *name, int pixelSize, int weight, QRgb colour, QWidget *parent)
{
    QLabel *label = KycUi::label(text, pixelSize, weight, colour, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QScrollArea *millScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setParent(scroll);
    scroll->setWidget(content);
    return scroll;
}

QLabel *millPill(QWidget *parent, const char *name)
{
    QLabel *pill = millLabel(QString(), name, 12, 700, kMillTeal, parent);
    pill->setStyleSheet(QStringLiteral("background: #CCFBF1; color: #0F766E; border-radius: 12px; padding: 4px 10px;"));
    return pill;
}

// A summary row: the label on the left, the value on the right.
void millSummaryRow(QVBoxLayout *column, const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->addWidget(millLabel(label, "millSummaryLabel", 13, 500, 0xFF64748B, parent));
    row->addStretch(1);
    QLabel *shown = millLabel(value, "millSummaryValue", 13, 700, 0xFF0F172A, parent);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(shown);
    column->addLayout(row);
}

// The destination field's choice from a picked row.
Choice millChoiceOf(const DispatchDestinationRecord &row)
{
    return {DispatchFields::optionalText(row, QStringLiteral("facility_id")),
            DispatchFields::optionalText(row, QStringLiteral("facility_name"))};
}

} // namespace

// ---- Step badge ----

MillStepBadge::MillStepBadge(int number, QWidget *parent)
    : QWidget(parent)
    , m_number(number)
{
    setObjectName(QStringLiteral("millStepBadge%1").arg(number));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    m_circle = new QLabel(this);
    m_circle->setFixedSize(24, 24);
    m_circle->setAlignment(Qt::AlignCenter);
    row->addWidget(m_circle);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = millLabel(QString(), "millStepTitle", 13, 700, 0xFF0F172A, this);
    m_title->setMaximumWidth(160);
    m_subtitle = millLabel(QString(), "millStepSubtitle", 11, 400, 0xFF64748B, this);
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
    m_active = active;
    m_done = done;
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Active wins over done.
    const QString fill = active ? QStringLiteral("#0F766E") : done ? QStringLiteral("#22C55E") : QStringLiteral("#E2E8F0");
    const QString ink = active || done ? QStringLiteral("white") : QStringLiteral("#475569");
    m_circle->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px; font-weight: 700;").arg(fill, ink));
    if (done && !active) {
        m_circle->setText(QString());
        m_circle->setPixmap(ShellIcon::pixmap(QStringLiteral("check"), 14, Qt::white));
    } else {
        m_circle->setPixmap(QPixmap());
        m_circle->setText(QString::number(m_number));
    }
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                               .arg(active ? QStringLiteral("#0F766E") : QStringLiteral("#0F172A")));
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
    setStyleSheet(QStringLiteral("#ParchmentDispatchScreen { background: #F8FAFC; }"));
    setFocusPolicy(Qt::StrongFocus);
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
    return m_embedded || (window() ? window()->width() : width()) >= kWideWidth;
}

QList<QVariantMap> ParchmentDispatchScreen::selectedLots() const
{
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
    if (listWarehouses)
        warehousesTask.emplace(listWarehouses(QString()));
    QCoro::Task<QList<DispatchDestinationRecord>> destinationsTask = state.searchDispatchDestinations(100, QString());

    std::exception_ptr failure;
    QList<QVariantMap> lots;
    std::optional<QString> name;
    std::optional<QString> facilityId;
    QList<QVariantMap> warehouses;
    QList<DispatchDestinationRecord> destinations;
    const auto keep = [&failure] {
        if (!failure)
            failure = std::current_exception();
    };
    try {
        lots = co_await std::move(lotsTask);
    } catch (...) {
        keep();
    }
    try {
        name = co_await std::move(nameTask);
    } catch (...) {
        keep();
    }
    try {
        facilityId = co_await std::move(idTask);
    } catch (...) {
        keep();
    }
    if (warehousesTask) {
        try {
            warehouses = co_await std::move(*warehousesTask);
        } catch (...) {
            keep();
        }
    }
    try {
        destinations = co_await std::move(destinationsTask);
    } catch (...) {
        keep();
    }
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
        m_loadedLots = lots;
        m_originName = name;
        m_currentFacilityId = facilityId;
        // Lots that left the list leave the selection too: they can no longer be sent.
        m_selection = ParchmentDispatch::keepListed(m_selection, m_loadedLots);
        m_returnHub = ParchmentDispatch::preselectedReturnHub(
            m_returnHub, ParchmentDispatch::returnHubCandidates(warehouses, destinations, m_currentFacilityId));
        m_lotModel->setLots(m_loadedLots);
    }
    render();
    Q_EMIT loadFinished();
}

// ---- Shell ----

void ParchmentDispatchScreen::buildShell()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_embedded) {
        QFrame *bar = KycUi::topBar(millTitles()[0], true, this, &m_title, &m_back);
        m_back->setObjectName(QStringLiteral("millDispatchBack"));
        connect(m_back, &QPushButton::clicked, this, [this] { handleSystemBack(); });
        column->addWidget(bar);
    }
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("millDispatchBody"));
    auto *loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("millDispatchLoading"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(2);
    m_body->addWidget(loading);

    auto *wizard = new QWidget(m_body);
    auto *wizardColumn = new QVBoxLayout(wizard);
    wizardColumn->setContentsMargins(0, 0, 0, 0);
    wizardColumn->setSpacing(0);

    // The stepper header.
    m_stepper = new QFrame(wizard);
    m_stepper->setObjectName(QStringLiteral("millStepper"));
    m_stepper->setStyleSheet(QStringLiteral("QFrame#millStepper { background: white; border-bottom: 1px solid #E2E8F0; }"));
    auto *stepRow = new QHBoxLayout(m_stepper);
    stepRow->setContentsMargins(12, 6, 12, 6);
    stepRow->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto *chevron = new QLabel(m_stepper);
            chevron->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_right"), 18, QColor(0x94, 0xA3, 0xB8)));
            stepRow->addWidget(chevron);
            m_chevrons.append(chevron);
        }
        auto *badge = new MillStepBadge(i + 1, m_stepper);
        connect(badge, &MillStepBadge::tapped, this, [this, i] { goToStep(i); });
        stepRow->addWidget(badge, 1);
        m_badges.append(badge);
    }
    // Below 720 px the badges keep their natural width in a row that scrolls sideways.
    auto *stepperScroll = new QScrollArea(wizard);
    stepperScroll->setObjectName(QStringLiteral("millStepperScroll"));
    stepperScroll->setFrameShape(QFrame::NoFrame);
    stepperScroll->setWidgetResizable(true);
    stepperScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stepperScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stepperScroll->setWidget(m_stepper);
    stepperScroll->setFixedHeight(m_stepper->sizeHint().height() + 2);
    wizardColumn->addWidget(stepperScroll);

    m_steps = new QStackedWidget(wizard);
    m_steps->setObjectName(QStringLiteral("millSteps"));
    m_steps->addWidget(buildLotsStep());
    m_steps->addWidget(buildDestinationsStep());
    m_steps->addWidget(buildTransportStep());
    wizardColumn->addWidget(m_steps, 1);

    // The bottom bar.
    m_bar = new QFrame(wizard);
    m_bar->setObjectName(QStringLiteral("millBottomBar"));
    m_bar->setStyleSheet(QStringLiteral("QFrame#millBottomBar { background: white; border-top: 1px solid #E2E8F0; }"));
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(16, 12, 16, 12);
    barRow->setSpacing(12);
    m_barBack = KycUi::secondaryButton(QStringLiteral("Back"), m_bar);
    m_barBack->setObjectName(QStringLiteral("millBarBack"));
    connect(m_barBack, &QPushButton::clicked, this, [this] { goToStep(m_step - 1); });
    barRow->addWidget(m_barBack);
    auto *barTexts = new QVBoxLayout;
    barTexts->setSpacing(2);
    m_barCount = millLabel(QString(), "millBarCount", 14, 700, 0xFF0F172A, m_bar);
    m_barTotals = millLabel(QString(), "millBarTotals", 12, 400, 0xFF64748B, m_bar);
    barTexts->addWidget(m_barCount);
    barTexts->addWidget(m_barTotals);
    barRow->addLayout(barTexts, 1);
    m_barMain = KycUi::primaryButton(QString(), m_bar);
    m_barMain->setObjectName(QStringLiteral("millBarMain"));
    m_barMain->setMinimumWidth(200);
    connect(m_barMain, &QPushButton::clicked, this, [this] {
        switch (m_step) {
        case 0: proceedFromLots(); break;
        case 1: proceedFromDestinations(); break;
        default: submit(); break;
        }
    });
    barRow->addWidget(m_barMain);
    wizardColumn->addWidget(m_bar);
    m_body->addWidget(wizard);
    column->addWidget(m_body, 1);
}

QWidget *ParchmentDispatchScreen::buildLotsStep()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("millLotsStep"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 14, 16, 0);
    column->setSpacing(12);

    QFrame *header = KycUi::card(page);
    header->setObjectName(QStringLiteral("millLotsHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 14, 14, 14);
    headerRow->setSpacing(12);
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    headerTexts->addWidget(millLabel(QStringLiteral("Dry parchment · mill dispatch"), "millLotsTitle", 17, 700,
                                     0xFF0F172A, header));
    m_lotsSubtitle = millLabel(QString(), "millLotsSubtitle", 13, 400, 0xFF64748B, header);
    m_lotsSubtitle->setWordWrap(true);
    headerTexts->addWidget(m_lotsSubtitle);
    headerRow->addLayout(headerTexts, 1);
    m_lotsPills = new QWidget(header);
    auto *pillRow = new QHBoxLayout(m_lotsPills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    m_readyPill = millPill(m_lotsPills, "millReadyPill");
    m_countPill = millPill(m_lotsPills, "millCountPill");
    pillRow->addWidget(m_readyPill);
    pillRow->addWidget(m_countPill);
    auto *refresh = new QToolButton(m_lotsPills);
    refresh->setObjectName(QStringLiteral("millRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(ShellIcon::icon(QStringLiteral("refresh"), 20, QColor(0x0F, 0x76, 0x6E)));
    refresh->setIconSize(QSize(20, 20));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    pillRow->addWidget(refresh);
    headerRow->addWidget(m_lotsPills, 0, Qt::AlignVCenter);
    column->addWidget(header);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    m_searchField = new QLineEdit(page);
    m_searchField->setObjectName(QStringLiteral("millLotSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search lot code, grade, or variety…"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMinimumHeight(44);
    m_searchField->addAction(LineIcons::search(18, QColor(0x64, 0x74, 0x8B)), QLineEdit::LeadingPosition);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchText(text); });
    searchRow->addWidget(m_searchField, 1);
    m_selectAll = KycUi::secondaryButton(QString(), page);
    m_selectAll->setObjectName(QStringLiteral("millSelectAll"));
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    searchRow->addWidget(m_selectAll);
    column->addLayout(searchRow);

    // A failed load: why, and a retry.
    m_loadErrorBox = new QFrame(page);
    m_loadErrorBox->setObjectName(QStringLiteral("millLoadError"));
    m_loadErrorBox->setStyleSheet(QStringLiteral("QFrame#millLoadError { background: #FEF2F2; border: 1px solid #FECACA;"
                                                 " border-radius: 12px; }"));
    {
        auto *row = new QHBoxLayout(m_loadErrorBox);
        row->setContentsMargins(14, 10, 10, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(millLabel(QStringLiteral("Unable to load dry parchment lots"), "millLoadErrorTitle", 14, 700,
                                   0xFF991B1B, m_loadErrorBox));
        m_loadErrorText = millLabel(QString(), "millLoadErrorText", 13, 400, 0xFFB91C1C, m_loadErrorBox);
        m_loadErrorText->setWordWrap(true);
        texts->addWidget(m_loadErrorText);
        row->addLayout(texts, 1);
        QPushButton *retry = KycUi::secondaryButton(QStringLiteral("Retry"), m_loadErrorBox);
        retry->setObjectName(QStringLiteral("millRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        row->addWidget(retry, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_loadErrorBox);

    m_lotBody = new QStackedWidget(page);
    auto *empty = new QWidget(m_lotBody);
    empty->setObjectName(QStringLiteral("millLotsEmpty"));
    {
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(16, 28, 16, 16);
        emptyColumn->setSpacing(8);
        auto *icon = new QLabel(empty);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("inventory_2"), 44, QColor(0x94, 0xA3, 0xB8)));
        emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
        m_emptyTitle = millLabel(QString(), "millEmptyTitle", 16, 700, 0xFF1E293B, empty);
        m_emptyTitle->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(m_emptyTitle);
        m_emptyLine = millLabel(QString(), "millEmptyLine", 13, 400, 0xFF64748B, empty);
        m_emptyLine->setAlignment(Qt::AlignCenter);
        m_emptyLine->setWordWrap(true);
        emptyColumn->addWidget(m_emptyLine);
        m_clearSearch = KycUi::textButton(QStringLiteral("Clear search"), empty);
        m_clearSearch->setObjectName(QStringLiteral("millClearSearch"));
        connect(m_clearSearch, &QPushButton::clicked, this, [this] { m_searchField->clear(); });
        emptyColumn->addWidget(m_clearSearch, 0, Qt::AlignHCenter);
        emptyColumn->addStretch(1);
    }
    m_lotBody->addWidget(empty);
    m_lotList = new QListView(m_lotBody);
    m_lotList->setObjectName(QStringLiteral("millLotList"));
    m_lotList->setModel(m_lotModel);
    m_lotList->setItemDelegate(m_lotDelegate);
    m_lotList->setFrameShape(QFrame::NoFrame);
    m_lotList->setSelectionMode(QAbstractItemView::NoSelection);
    m_lotList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lotList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cards fill the columns row by row: lot i goes to column i modulo the column count.
    m_lotList->setViewMode(QListView::IconMode);
    m_lotList->setFlow(QListView::LeftToRight);
    m_lotList->setWrapping(true);
    m_lotList->setMovement(QListView::Static);
    m_lotList->setResizeMode(QListView::Adjust);
    m_lotList->setUniformItemSizes(true);
    m_lotList->setSpacing(0);
    m_lotList->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_lotDelegate, &ParchmentLotDelegate::toggleRequested, this,
            [this](int row) { toggleLot(m_lotModel->lotIdAt(row)); });
    m_lotBody->addWidget(m_lotList);
    column->addWidget(m_lotBody, 1);
    return page;
}

QWidget *ParchmentDispatchScreen::buildDestinationsStep()
{
    auto *content = new QWidget(this);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("millDestinationsHolder"));
    holder->setMaximumWidth(kMaxContentWidth);
    auto *box = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(20);
    m_destinationSummaryHolder = new QVBoxLayout;
    box->addLayout(m_destinationSummaryHolder, 5);

    QFrame *card = KycUi::card(holder);
    card->setObjectName(QStringLiteral("millDestinationsCard"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 16, 18, 16);
    cardColumn->setSpacing(14);
    cardColumn->addWidget(millLabel(QStringLiteral("Custody destinations"), "millDestinationsTitle", 16, 700, 0xFF0F172A, card));
    const auto makeField = [this, card](Choice *choice, const QString &label, const QString &hint, const QString &title,
                                        const QString &body, QStringList types, const char *name) {
        DispatchDestinationFieldInputs inputs;
        inputs.presentation = DispatchDestinationFieldPresentation::dropdown;
        inputs.label = label;
        inputs.hint = hint;
        inputs.definitionTitle = title;
        inputs.definitionBody = body;
        inputs.allowedFacilityTypes = std::move(types);
        inputs.onSelected = [this, choice](const DispatchDestinationRecord &row) {
            *choice = millChoiceOf(row);
            render();
        };
        inputs.onCleared = [this, choice] {
            *choice = {};
            render();
        };
        inputs.validator = [choice](const std::optional<QString> &) -> std::optional<QString> {
            if (!choice->chosen())
                return QStringLiteral("Required");
            return std::nullopt;
        };
        auto *field = new DispatchDestinationSearchField(m_state, inputs, card);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    m_dryMillField = makeField(
        &m_dryMill, QStringLiteral("Dry mill destination *"), QStringLiteral("Search registered dry mills by name or county"),
        QStringLiteral("Where this truck delivers dry parchment"),
        QStringLiteral("Choose the verified dry mill that will receive, hull, and grade this parchment. Custody transfers "
                       "to that mill when they scan the waybill at intake. This must be a registered dry mill—not your "
                       "wet mill and not the co-op hub for this leg."),
        {QStringLiteral("dry_mill")}, "millDryMillField");
    cardColumn->addWidget(m_dryMillField);
    m_returnHubField = makeField(
        &m_returnHub, QStringLiteral("Marketing warehouse *"), QStringLiteral("Search your org marketing warehouses"),
        QStringLiteral("Where green returns after milling"),
        QStringLiteral("Choose the marketing warehouse registered to your organization—owned or leased, on-site or "
                       "off-site—where merchantable green is held after the dry mill completes milling and quality "
                       "release. Register warehouses under Facilities if none appear. Legacy verified collection hubs "
                       "remain supported."),
        {QStringLiteral("marketing_warehouse"), QStringLiteral("collection_hub")}, "millReturnHubField");
    cardColumn->addWidget(m_returnHubField);
    cardColumn->addStretch(1);
    box->addWidget(card, 6);
    outer->addWidget(holder, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_destinationsPage = holder;
    return millScroll(content, this);
}

QWidget *ParchmentDispatchScreen::buildTransportStep()
{
    auto *content = new QWidget(this);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("millTransportHolder"));
    holder->setMaximumWidth(kMaxContentWidth);
    auto *box = new QBoxLayout(QBoxLayout::TopToBottom, holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(20);
    m_transportSummaryHolder = new QVBoxLayout;
    box->addLayout(m_transportSummaryHolder, 5);

    QFrame *card = KycUi::card(holder);
    card->setObjectName(QStringLiteral("millTransportCard"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 16, 18, 16);
    cardColumn->setSpacing(6);
    cardColumn->addWidget(millLabel(QStringLiteral("Transport details"), "millTransportTitle", 16, 700, 0xFF0F172A, card));
    struct Spec {
        const char *label;
        const char *name;
        int minimum;
        QLineEdit **edit;
    };
    const Spec specs[] = {
        {"Truck registration *", "millTruck", ParchmentDispatch::kTruckMinimum, &m_truck},
        {"Driver name *", "millDriverName", ParchmentDispatch::kDriverMinimum, &m_driverName},
        {"Driver phone *", "millDriverPhone", ParchmentDispatch::kPhoneMinimum, &m_driverPhone},
        {"Security seal *", "millSeal", ParchmentDispatch::kSealMinimum, &m_seal},
    };
    for (const Spec &spec : specs) {
        cardColumn->addWidget(millLabel(QString::fromUtf8(spec.label), "millFieldLabel", 13, 600, 0xFF334155, card));
        auto *edit = new QLineEdit(card);
        edit->setObjectName(QLatin1String(spec.name));
        edit->setMinimumHeight(42);
        cardColumn->addWidget(edit);
        QLabel *error = millLabel(QString(), "millFieldError", 12, 500, 0xFFDC2626, card);
        error->setObjectName(QLatin1String(spec.name) + QStringLiteral("Error"));
        error->hide();
        cardColumn->addWidget(error);
        FieldErrors::clearWhenChanged(edit, error);
        *spec.edit = edit;
        m_transportFields.append({edit, error});
        m_transportMinimums.append(spec.minimum);
    }
    m_driverPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    cardColumn->addWidget(millLabel(QStringLiteral("Load variance reason (optional; only if truck load is short)"),
                                    "millFieldLabel", 13, 600, 0xFF334155, card));
    m_variance = new QPlainTextEdit(card);
    m_variance->setObjectName(QStringLiteral("millVariance"));
    m_variance->setFixedHeight(64);
    m_variance->setTabChangesFocus(true);
    cardColumn->addWidget(m_variance);
    cardColumn->addStretch(1);
    box->addWidget(card, 6);
    outer->addWidget(holder, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_transportPage = holder;
    return millScroll(content, this);
}

QFrame *ParchmentDispatchScreen::buildManifestSummaryCard(bool transportStep, QWidget *parent)
{
    QFrame *card = KycUi::card(parent);
    card->setObjectName(QStringLiteral("millManifestSummary"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(millLabel(QStringLiteral("Manifest summary"), "millSummaryTitle", 16, 700, 0xFF0F172A, card), 1);
    QPushButton *editLots = KycUi::textButton(QStringLiteral("Edit lots"), card);
    editLots->setObjectName(QStringLiteral("millEditLots"));
    connect(editLots, &QPushButton::clicked, this, [this] { goToStep(0); });
    head->addWidget(editLots);
    if (transportStep) {
        QPushButton *editDestinations = KycUi::textButton(QStringLiteral("Edit destinations"), card);
        editDestinations->setObjectName(QStringLiteral("millEditDestinations"));
        connect(editDestinations, &QPushButton::clicked, this, [this] { goToStep(1); });
        head->addWidget(editDestinations);
    }
    column->addLayout(head);
    const QList<QVariantMap> lots = selectedLots();
    millSummaryRow(column, QStringLiteral("Origin"), m_originName.value_or(QStringLiteral("—")), card);
    millSummaryRow(column, QStringLiteral("Product form"), QStringLiteral("Dry parchment"), card);
    millSummaryRow(column, QStringLiteral("Lots"), QString::number(lots.size()), card);
    millSummaryRow(column, QStringLiteral("Total weight"),
                   QString::number(ParchmentDispatch::totalWeightKg(lots), 'f', 1) + QStringLiteral(" kg"), card);
    millSummaryRow(column, QStringLiteral("Total bags"), QString::number(ParchmentDispatch::totalBags(lots)), card);
    if (transportStep) {
        if (m_dryMill.name)
            millSummaryRow(column, QStringLiteral("Dry mill destination"), *m_dryMill.name, card);
        if (m_returnHub.name)
            millSummaryRow(column, QStringLiteral("Marketing warehouse"), *m_returnHub.name, card);
    }
    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    column->addWidget(divider);
    column->addWidget(millLabel(QStringLiteral("Lot lines"), "millSummaryLines", 13, 700, 0xFF334155, card));
    for (const QVariantMap &lot : lots) {
        const QString code = DispatchFields::present(lot, QStringLiteral("lot_code"))
                                 ? DispatchFields::text(lot, QStringLiteral("lot_code"))
                                 : QStringLiteral("Lot");
        millSummaryRow(column, code,
                       QString::number(ParchmentDispatch::dispatchWeightKg(lot), 'f', 1) + QStringLiteral(" kg"), card);
    }
    column->addStretch(1);
    return card;
}

// ---- Rendering ----

void ParchmentDispatchScreen::render()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    if (m_title)
        m_title->setText(millTitles()[m_step]);
    if (m_back) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        m_back->setVisible(m_step > 0 || (navigator && navigator->canPop()));
    }
    m_steps->setCurrentIndex(m_step);
    renderHeader();
    if (m_step == 0)
        renderLots();
    else
        renderSummaries();
    renderBar();
}

void ParchmentDispatchScreen::renderHeader()
{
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
    m_readyPill->setText(ParchmentDispatch::readyText(ParchmentDispatch::totalWeightKg(m_loadedLots)));
    m_countPill->setText(L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), m_loadedLots.size(), L10n::Noun::lot));
    const QList<QVariantMap> &visible = m_lotModel->visibleLots();
    bool allSelected = !visible.isEmpty();
    for (const QVariantMap &lot : visible)
        allSelected = allSelected && m_selection.contains(ParchmentDispatch::lotId(lot));
    m_selectAll->setText(allSelected ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    m_selectAll->setEnabled(!visible.isEmpty());
    m_loadErrorBox->setVisible(m_loadError.has_value());
    m_loadErrorText->setText(m_loadError.value_or(QString()));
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
        layoutSideBySide();
    }
}

void ParchmentDispatchScreen::renderSummaries()
{
    QVBoxLayout *holder = m_step == 1 ? m_destinationSummaryHolder : m_transportSummaryHolder;
    KycUi::clearLayout(holder);
    holder->addWidget(buildManifestSummaryCard(m_step == 2, m_step == 1 ? m_destinationsPage : m_transportPage));
    if (m_step == 1) {
        for (auto [field, choice] : {std::pair{m_dryMillField, &m_dryMill}, std::pair{m_returnHubField, &m_returnHub}}) {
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
        m_stepper->setMinimumWidth(expand ? 0 : m_stepper->sizeHint().width());
    }
    // Side by side from 900 px of room, else the summary above the form.
    for (QWidget *page : {m_destinationsPage, m_transportPage}) {
        if (!page)
            continue;
        auto *box = qobject_cast<QBoxLayout *>(page->layout());
        const int room = m_steps->width() - 32;
        box->setDirection(room >= kWideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        page->setMinimumWidth(std::min(room, kMaxContentWidth));
    }
    if (m_lotList && m_lotList->isVisibleTo(this)) {
        const int width = m_lotList->viewport()->width();
        const int columns = isWide() ? ParchmentDispatch::columnCount(width) : 1;
        m_lotList->setGridSize(QSize(std::max(1, width / columns), ParchmentLotDelegate::kCardHeight + ParchmentLotDelegate::kGap));
    }
}

void ParchmentDispatchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSideBySide();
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
        m_barMain->setIcon({});
        m_barMain->setEnabled(!m_selection.isEmpty());
        break;
    case 1:
        m_barMain->setText(QStringLiteral("Continue to transport"));
        m_barMain->setIcon({});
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
    const int clearance = m_bar && m_bar->isVisible() ? m_bar->height() : 0;
    AppSnackBar::showToned(this, text, error ? AppSnackBar::Tone::error : AppSnackBar::Tone::warning,
                           std::chrono::milliseconds(4000), QStringLiteral("appSnackBar"), clearance);
}

void ParchmentDispatchScreen::goToStep(int step)
{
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
    if (m_step > 0) {
        goToStep(m_step - 1);
        return;
    }
    SafeNavigation::popOrReplace(this);
}

void ParchmentDispatchScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        handleSystemBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ParchmentDispatchScreen::toggleLot(const QString &lotId)
{
    if (!m_selection.removeOne(lotId))
        m_selection.append(lotId);
    m_lotModel->refreshSelection();
    render();
}

void ParchmentDispatchScreen::toggleSelectAll()
{
    const QList<QVariantMap> visible = m_lotModel->visibleLots();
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
    return {m_truck->text(), m_driverName->text(), m_driverPhone->text(), m_seal->text(), m_variance->toPlainText()};
}

bool ParchmentDispatchScreen::validateTransport()
{
    if (m_step != 2)
        return false;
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
    if (lots.size() != m_selection.size()) {
        message(QStringLiteral("Refresh the list — one or more lots are no longer dispatchable."), true);
        co_return;
    }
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
    const ResponsiveModal::BodyBuilder body = [facts](ResponsiveModal *modal) -> QWidget * {
        auto *sheet = new MillDispatchWaybillSheet(facts, modal);
        return millScroll(sheet, modal);
    };
    co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self)
        co_return;
    m_selection.clear();
    m_step = 0;
    m_submitting = false;
    m_lotModel->refreshSelection();
    reload();
    m_state.refreshProcessingHubCounts();
    Q_EMIT submissionFinished();
}
