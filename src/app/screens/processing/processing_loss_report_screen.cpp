#include "screens/processing/processing_loss_report_screen.h"

#include "screens/kyc/kyc_ui.h"
#include "screens/processing/loss_summary_model.h"
#include "services/app_state.h"
#include "services/processing/loss_report_view.h"
#include "widgets/app_icon.h"
#include "widgets/busy_indicator.h"
#include "widgets/processing/header_pill.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/processing/processing_search_field.h"
#include "widgets/processing/round_robin_card_list.h"
#include "widgets/safe_navigation.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

namespace Loss = LossReportView;

} // namespace

ProcessingLossReportScreen::ProcessingLossReportScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_rows(new ProcessingRowsLoad(this))
    , m_model(new LossSummaryModel(this))
    , m_filtered(new LossSummaryFilterModel(this))
    , m_delegate(new LossCardDelegate(this))
{
    setObjectName(QStringLiteral("ProcessingLossReportScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ProcessingLossReportScreen { background: #F8FAFC; }"));
    m_filtered->setSourceModel(m_model);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    QPushButton *back = nullptr;
    frame->addWidget(KycUi::topBar(QStringLiteral("Processing Loss Report"), true, this, nullptr, &back));
    back->setObjectName(QStringLiteral("lossBack"));
    connect(back, &QPushButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = ProcessingListStates::loadPages(QStringLiteral("lossPages"), QStringLiteral("loss"), 0, content);

    auto *loaded = new QWidget(m_pages);
    loaded->setObjectName(QStringLiteral("lossLoaded"));
    auto *loadedColumn = new QVBoxLayout(loaded);
    loadedColumn->setContentsMargins(0, 0, 0, 0);
    loadedColumn->setSpacing(16);
    QVBoxLayout *headerColumn = nullptr;
    QWidget *header = ProcessingListStates::headerCard(QStringLiteral("lossHeader"), loaded, &headerColumn);
    m_wideHeader = new QWidget(header);
    m_wideHeader->setObjectName(QStringLiteral("lossWideHeader"));
    auto *wideRow = new QHBoxLayout(m_wideHeader);
    wideRow->setContentsMargins(0, 0, 0, 0);
    wideRow->setSpacing(10);
    wideRow->addWidget(KycUi::iconBadge(QStringLiteral("bar_chart"), QColor(0x0F, 0x76, 0x6E), QColor(0xCC, 0xFB, 0xF1), 40,
                                        m_wideHeader));
    QLabel *title = ProcessingListStates::label(QStringLiteral("Processing Loss Audit Report"),
                                                QStringLiteral("lossTitle"), 18, 700, "#0F172A", m_wideHeader);
    title->setWordWrap(false);
    wideRow->addWidget(title);
    m_runsPill = new HeaderPill(QColor(0xF0, 0xFD, 0xFA), QColor(0x0F, 0x76, 0x6E), QStringLiteral("fact_check"), QString(),
                                m_wideHeader);
    m_runsPill->setObjectName(QStringLiteral("lossRunsPill"));
    m_lossPill = new HeaderPill(QColor(0xEF, 0xF6, 0xFF), QColor(0x1D, 0x4E, 0xD8), QStringLiteral("scale"), QString(),
                                m_wideHeader);
    m_lossPill->setObjectName(QStringLiteral("lossTotalPill"));
    m_variancePill = new HeaderPill(QColor(0xFF, 0xFB, 0xEB), QColor(0xB4, 0x53, 0x09), QStringLiteral("analytics"),
                                    QString(), m_wideHeader);
    m_variancePill->setObjectName(QStringLiteral("lossVariancePill"));
    wideRow->addWidget(m_runsPill);
    wideRow->addWidget(m_lossPill);
    wideRow->addWidget(m_variancePill);
    wideRow->addStretch(1);
    QToolButton *refresh =
        ProcessingListStates::refreshButton(QStringLiteral("lossRefresh"), QStringLiteral("Refresh Report"), m_wideHeader);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    wideRow->addWidget(refresh);
    headerColumn->addWidget(m_wideHeader);
    m_narrowHeader = ProcessingListStates::label(QStringLiteral("Processing Loss Audit · Automatic reconciliation of "
                                                                "drying and sorting losses derived from measured "
                                                                "checkpoints."),
                                                 QStringLiteral("lossBanner"), 13, 600, "#0F766E", header);
    headerColumn->addWidget(m_narrowHeader);
    m_search = new ProcessingSearchField(QStringLiteral("Search audit records by lot code..."), 42, header);
    m_search->setObjectName(QStringLiteral("lossSearch"));
    connect(m_search, &ProcessingSearchField::queryChanged, this, [this](const QString &query) {
        m_filtered->setQuery(query);
        renderList();
    });
    headerColumn->addWidget(m_search);
    loadedColumn->addWidget(header);

    m_listArea = new QStackedWidget(loaded);
    m_listArea->setObjectName(QStringLiteral("lossListArea"));
    m_cards = new RoundRobinCardList(m_filtered, m_delegate, m_listArea);
    m_cards->setObjectName(QStringLiteral("lossCards"));
    m_listArea->addWidget(m_cards);
    m_listArea->addWidget(ProcessingListStates::statePage(
        {QStringLiteral("lossEmpty"), QStringLiteral("loss"), QStringLiteral("bar_chart"),
         QStringLiteral("No completed drying measurements found."),
         QStringLiteral("A lot appears here as soon as its drying output and checkpoints are recorded."), QString()},
        nullptr, nullptr, m_listArea));
    QPushButton *clear = nullptr;
    m_listArea->addWidget(ProcessingListStates::statePage(
        {QStringLiteral("lossNoResults"), QStringLiteral("loss"), QStringLiteral("search_off"), QString(),
         QStringLiteral("Check for typos or try searching a different lot code."), QStringLiteral("Clear search")},
        &m_noResultsTitle, &clear, m_listArea));
    connect(clear, &QPushButton::clicked, this, [this] { m_search->clearQuery(); });
    loadedColumn->addWidget(m_listArea, 1);
    m_pages->setContent(loaded);
    column->addWidget(m_pages, 1);
    frame->addWidget(new ResponsiveContentWrapper(content, 1440, QMargins(16, 12, 16, 12), this), 1);

    connect(m_rows, &ProcessingLoadBase::started, this, [this] { m_pages->showLoading(); });
    connect(m_rows, &ProcessingLoadBase::finished, this, [this] { onLoadFinished(); });
    applyWidth();
    reload();
}

ProcessingLossReportScreen::~ProcessingLossReportScreen() = default;

void ProcessingLossReportScreen::reload()
{
    AppState *s = &m_state;
    m_rows->start([s] { return s->loadProcessingLossSummaries(); });
}

void ProcessingLossReportScreen::onLoadFinished()
{
    if (ProcessingListStates::showFailureOf(m_pages, *m_rows, QStringLiteral("Could not load the processing loss report."),
                                            QStringLiteral("Try again"), [this] { reload(); })) {
        Q_EMIT loadFinished();
        return;
    }
    m_model->setRows(m_rows->value());
    const Loss::Figures f = Loss::figures(m_model->rows());
    m_runsPill->setLabel(Loss::auditedRunsPill(f));
    m_lossPill->setLabel(Loss::totalLossPill(f));
    m_variancePill->setLabel(Loss::avgVariancePill(f));
    m_variancePill->setAccent(Loss::varianceIsHigh(f) ? QColor(0xDC, 0x26, 0x26) : QColor(0xB4, 0x53, 0x09));
    renderList();
    m_pages->showContent();
    Q_EMIT loadFinished();
}

void ProcessingLossReportScreen::renderList()
{
    if (m_filtered->rowCount() > 0) {
        m_listArea->setCurrentIndex(0);
    } else if (m_model->rowCount() == 0) {
        m_listArea->setCurrentIndex(1);
    } else {
        m_noResultsTitle->setText(QStringLiteral("No audit records match \"") + m_filtered->query() + QLatin1Char('"'));
        m_listArea->setCurrentIndex(2);
    }
}

void ProcessingLossReportScreen::applyWidth()
{
    const QWidget *w = window();
    m_wide = w && w->width() >= 800;
    m_wideHeader->setVisible(m_wide);
    m_narrowHeader->setVisible(!m_wide);
    auto *wrapper = findChild<ResponsiveContentWrapper *>(QStringLiteral("responsiveContentWrapper"));
    if (wrapper && wrapper->layout())
        wrapper->layout()->setContentsMargins(m_wide ? QMargins(24, 20, 24, 20) : QMargins(16, 12, 16, 12));
}

void ProcessingLossReportScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}
