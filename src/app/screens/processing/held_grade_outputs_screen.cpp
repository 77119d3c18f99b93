#include "screens/processing/held_grade_outputs_screen.h"

#include "screens/kyc/kyc_ui.h"
#include "screens/processing/held_output_release_dialog.h"
#include "screens/processing/held_outputs_model.h"
#include "services/app_state.h"
#include "services/processing/held_outputs_view.h"
#include "services/processing/processing_figures.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/processing/header_pill.h"
#include "utils/user_error_text.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/processing/processing_search_field.h"
#include "widgets/processing/round_robin_card_list.h"
#include "widgets/safe_navigation.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

namespace Held = HeldOutputsView;

ResponsiveModal::BodyBuilder heldReleaseBody(AppState *state, QVariantMap record,
                                             std::shared_ptr<HeldReleaseAttempt> attempt)
{
    return [state, record, attempt](ResponsiveModal *modal) -> QWidget * {
        return new HeldOutputReleaseDialog(*state, record, attempt, modal);
    };
}

ResponsiveModalOptions heldReleaseOptions()
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 520;
    options.expandBody = false;
    return options;
}

void heldShowOutcome(QWidget *context, const std::exception_ptr &failure)
{
    if (failure)
        AppSnackBar::showToned(context, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error);
    else
        AppSnackBar::showToned(context, QStringLiteral("Grade output released and available for dispatch."),
                               AppSnackBar::Tone::success, std::chrono::milliseconds(4000));
}

} // namespace

HeldGradeOutputsScreen::HeldGradeOutputsScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_outputs(new ProcessingRowsLoad(this))
    , m_model(new HeldOutputsModel(this))
    , m_filtered(new HeldOutputsFilterModel(this))
    , m_delegate(new HeldOutputDelegate(this))
{
    setObjectName(QStringLiteral("HeldGradeOutputsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#HeldGradeOutputsScreen { background: #F8FAFC; }"));
    m_filtered->setSourceModel(m_model);
    m_frame = new QVBoxLayout(this);
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_frame->setSpacing(0);
    QPushButton *back = nullptr;
    m_frame->addWidget(KycUi::topBar(QStringLiteral("Held Grade Outputs"), true, this, nullptr, &back));
    back->setObjectName(QStringLiteral("heldBack"));
    connect(back, &QPushButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pages = ProcessingListStates::loadPages(QStringLiteral("heldPages"), QStringLiteral("held"), 0, content);

    // The loaded page: header card, 16 px, the list area.
    auto *loaded = new QWidget(m_pages);
    loaded->setObjectName(QStringLiteral("heldLoaded"));
    auto *loadedColumn = new QVBoxLayout(loaded);
    loadedColumn->setContentsMargins(0, 0, 0, 0);
    loadedColumn->setSpacing(16);
    QVBoxLayout *headerColumn = nullptr;
    QWidget *header = ProcessingListStates::headerCard(QStringLiteral("heldHeader"), loaded, &headerColumn);
    m_wideHeader = new QWidget(header);
    m_wideHeader->setObjectName(QStringLiteral("heldWideHeader"));
    auto *wideRow = new QHBoxLayout(m_wideHeader);
    wideRow->setContentsMargins(0, 0, 0, 0);
    wideRow->setSpacing(10);
    wideRow->addWidget(KycUi::iconBadge(QStringLiteral("lock_clock"), QColor(0xD9, 0x77, 0x06), QColor(0xFE, 0xF3, 0xC7),
                                        40, m_wideHeader));
    QLabel *title = ProcessingListStates::label(QStringLiteral("Held Grade Inventory"), QStringLiteral("heldTitle"), 18,
                                                700, "#0F172A", m_wideHeader);
    title->setWordWrap(false);
    wideRow->addWidget(title);
    m_holdPill = new HeaderPill(QColor(0xFF, 0xFB, 0xEB), QColor(0xB4, 0x53, 0x09), QStringLiteral("lock_clock"), QString(),
                                m_wideHeader);
    m_holdPill->setObjectName(QStringLiteral("heldHoldPill"));
    m_gradesPill = new HeaderPill(QColor(0xEF, 0xF6, 0xFF), QColor(0x1D, 0x4E, 0xD8), QStringLiteral("grain"), QString(),
                                  m_wideHeader);
    m_gradesPill->setObjectName(QStringLiteral("heldGradesPill"));
    wideRow->addWidget(m_holdPill, 0);
    wideRow->addWidget(m_gradesPill, 0);
    wideRow->addStretch(1);
    QToolButton *refresh =
        ProcessingListStates::refreshButton(QStringLiteral("heldRefresh"), QStringLiteral("Refresh Held Lots"), m_wideHeader);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    wideRow->addWidget(refresh);
    headerColumn->addWidget(m_wideHeader);
    m_narrowHeader = ProcessingListStates::label(
        QStringLiteral("Held Grade Inventory · Releasing an output makes it immediately dispatchable."),
        QStringLiteral("heldBanner"), 13, 600, "#B45309", header);
    headerColumn->addWidget(m_narrowHeader);
    m_search = new ProcessingSearchField(QStringLiteral("Search held outputs by lot code, source lot, or grade..."), 42,
                                         header);
    m_search->setObjectName(QStringLiteral("heldSearch"));
    connect(m_search, &ProcessingSearchField::queryChanged, this, [this](const QString &query) {
        m_filtered->setQuery(query);
        renderList();
    });
    headerColumn->addWidget(m_search);
    loadedColumn->addWidget(header);

    m_listArea = new QStackedWidget(loaded);
    m_listArea->setObjectName(QStringLiteral("heldListArea"));
    m_cards = new RoundRobinCardList(m_filtered, m_delegate, m_listArea);
    m_cards->setObjectName(QStringLiteral("heldCards"));
    m_listArea->addWidget(m_cards);
    m_listArea->addWidget(ProcessingListStates::statePage(
        {QStringLiteral("heldEmpty"), QStringLiteral("held"), QStringLiteral("verified_user"),
         QStringLiteral("No grade outputs are currently on hold."),
         QStringLiteral("All processed outputs have been verified and released for dispatch orders."), QString()},
        nullptr, nullptr, m_listArea));
    QPushButton *clear = nullptr;
    m_listArea->addWidget(ProcessingListStates::statePage(
        {QStringLiteral("heldNoResults"), QStringLiteral("held"), QStringLiteral("search_off"), QString(),
         QStringLiteral("Check for typos or try searching by lot code, source lot, or grade."),
         QStringLiteral("Clear search")},
        &m_noResultsTitle, &clear, m_listArea));
    connect(clear, &QPushButton::clicked, this, [this] { m_search->clearQuery(); });
    loadedColumn->addWidget(m_listArea, 1);
    m_pages->setContent(loaded);
    column->addWidget(m_pages, 1);
    m_frame->addWidget(new ResponsiveContentWrapper(content, 1440, QMargins(16, 12, 16, 12), this), 1);

    connect(m_delegate, &HeldOutputDelegate::releaseRequested, this, [this](const QVariantMap &record) { release(record); });
    connect(m_outputs, &ProcessingLoadBase::started, this, [this] { m_pages->showLoading(); });
    connect(m_outputs, &ProcessingLoadBase::finished, this, [this] { onLoadFinished(); });
    applyWidth();
    reload();
}

HeldGradeOutputsScreen::~HeldGradeOutputsScreen() = default;

void HeldGradeOutputsScreen::reload()
{
    AppState *s = &m_state;
    m_outputs->start([s] { return s->loadHeldProcessedInventoryLots(); });
}

void HeldGradeOutputsScreen::onLoadFinished()
{
    if (ProcessingListStates::showFailureOf(m_pages, *m_outputs, QStringLiteral("Could not load the held grade outputs."),
                                            QStringLiteral("Retry"), [this] { reload(); })) {
        Q_EMIT loadFinished();
        return;
    }
    m_model->setRecords(m_outputs->value());
    renderHeader();
    renderList();
    m_pages->showContent();
    Q_EMIT loadFinished();
}

void HeldGradeOutputsScreen::renderHeader()
{
    const Held::Summary summary = Held::summarize(m_model->records());
    m_holdPill->setLabel(Held::holdPill(summary));
    m_gradesPill->setLabel(Held::gradesPill(summary));
}

void HeldGradeOutputsScreen::renderList()
{
    if (m_filtered->rowCount() > 0) {
        m_listArea->setCurrentIndex(0);
    } else if (m_model->rowCount() == 0) {
        m_listArea->setCurrentIndex(1);
    } else {
        m_noResultsTitle->setText(QStringLiteral("No held grade outputs match \"") + m_filtered->query()
                                  + QLatin1Char('"'));
        m_listArea->setCurrentIndex(2);
    }
}

void HeldGradeOutputsScreen::applyWidth()
{
    const QWidget *w = window();
    const bool wide = w && w->width() >= 800;
    m_wide = wide;
    m_wideHeader->setVisible(wide);
    m_narrowHeader->setVisible(!wide);
    auto *wrapper = findChild<ResponsiveContentWrapper *>(QStringLiteral("responsiveContentWrapper"));
    if (wrapper && wrapper->layout())
        wrapper->layout()->setContentsMargins(wide ? QMargins(24, 20, 24, 20) : QMargins(16, 12, 16, 12));
}

void HeldGradeOutputsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

QCoro::Task<> HeldGradeOutputsScreen::release(QVariantMap record)
{
    QPointer<HeldGradeOutputsScreen> self(this);
    AppState &state = m_state;
    const auto attempt = std::make_shared<HeldReleaseAttempt>();
    const ResponsiveModal::BodyBuilder body = heldReleaseBody(&state, record, attempt);
    const ResponsiveModalOptions options = heldReleaseOptions();
    Q_EMIT releaseDialogOpened();
    const std::optional<QVariant> confirmed = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self || !confirmed || !confirmed->toBool())
        co_return;
    // Photos still uploading are not waited for: only those stored by now are sent.
    const QStringList evidence = Held::evidenceList(attempt->references, attempt->photoPaths);
    const QString id = ProcessingFigures::text(record.value(QStringLiteral("processed_inventory_lot_id")));
    HeldOutputsModel *model = m_model;
    model->setReleasing(id, true);
    std::exception_ptr failure;
    try {
        co_await state.releaseHeldProcessedInventoryLot(id, attempt->notes, evidence);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    model->setReleasing(id, false);
    heldShowOutcome(this, failure);
    if (!failure)
        reload();
    Q_EMIT releaseFinished(id, !failure);
}
