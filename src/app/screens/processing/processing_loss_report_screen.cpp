/*
 * Sets up the shared card list page for the processing loss audit and keeps its header figures in
 * step with the loaded rows. The constructor passes a filled Spec to the base page, chains source
 * model, filter model and delegate, adds three pills and starts the first load. From then on
 * reload() starts a load, the page stack that follows it calls showLoaded() on success, and
 * showLoaded() moves the rows into the model and rewrites the pills from it.
 */
#include "screens/processing/processing_loss_report_screen.h"

#include "screens/processing/loss_summary_model.h"
#include "services/app_state.h"
#include "services/processing/loss_report_view.h"
#include "theme/palette.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/header_pill.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"

namespace {

namespace Loss = LossReportView;

ProcessingCardListPage::Spec lossPageSpec()
{
    ProcessingCardListPage::Spec spec;
    spec.objectName = QStringLiteral("ProcessingLossReportScreen");
    spec.prefix = QStringLiteral("loss");
    spec.barTitle = QStringLiteral("Processing Loss Report");
    spec.badgeIcon = QStringLiteral("bar_chart");
    spec.badgeColour = QColor(AppTheme::Palette::teal700);
    spec.badgeFill = QColor(AppTheme::Palette::teal100);
    spec.title = QStringLiteral("Processing Loss Audit Report");
    spec.refreshTip = QStringLiteral("Refresh Report");
    spec.banner = QStringLiteral("Processing Loss Audit · Automatic reconciliation of drying and sorting losses derived "
                                 "from measured checkpoints.");
    spec.bannerColour = AppTheme::Css::teal700;
    spec.searchHint = QStringLiteral("Search audit records by lot code...");
    spec.emptyIcon = QStringLiteral("bar_chart");
    spec.emptyTitle = QStringLiteral("No completed drying measurements found.");
    spec.emptyLine = QStringLiteral("A lot appears here as soon as its drying output and checkpoints are recorded.");
    spec.noResultsLine = QStringLiteral("Check for typos or try searching a different lot code.");
    spec.noMatchLead = QStringLiteral("No audit records match ");
    return spec;
}

} // namespace

ProcessingLossReportScreen::ProcessingLossReportScreen(AppState &state, QWidget *parent)
    : ProcessingCardListPage(lossPageSpec(), parent)
    , m_state(state)
    , m_rows(new ProcessingRowsLoad(this))
    , m_model(new LossSummaryModel(this))
    , m_filtered(new LossSummaryFilterModel(this))
    , m_delegate(new LossCardDelegate(this))
{
    // The cards read the filter model and never the source, so narrowing the cards leaves every
    // loaded row in m_model. The pill figures are taken from m_model and therefore cover all lots,
    // not just the matching ones.
    m_filtered->setSourceModel(m_model);
    setCardModel(m_filtered, m_delegate);
    // The three pills get colours, icon and object name here but no text; showLoaded() writes
    // their labels, so they have nothing to say until a load has succeeded.
    m_runsPill = addHeaderPill(QColor(AppTheme::Palette::teal50), QColor(AppTheme::Palette::teal700),
                               QStringLiteral("fact_check"), QStringLiteral("lossRunsPill"));
    m_lossPill = addHeaderPill(QColor(AppTheme::Palette::blue50), QColor(AppTheme::Palette::blue700),
                               QStringLiteral("scale"), QStringLiteral("lossTotalPill"));
    m_variancePill = addHeaderPill(QColor(AppTheme::Palette::amber50), QColor(AppTheme::Palette::amber700),
                                   QStringLiteral("analytics"), QStringLiteral("lossVariancePill"));
    // The stack is tied to the load before the first reload(), so that it sees that load from its
    // start. The callbacks go by position: retry, then build the content, then report the end.
    pages()->follow(m_rows,
                    {QStringLiteral("Could not load the processing loss report."), QStringLiteral("Try again"),
                     [this] { reload(); }, [this] { showLoaded(); }, [this] { Q_EMIT loadFinished(); }});
    reload();
}

ProcessingLossReportScreen::~ProcessingLossReportScreen() = default;

void ProcessingLossReportScreen::reload()
{
    // The loader captures a pointer to the app state instead of the screen, so the state has to
    // outlive the load, while the load itself uses no member of the screen.
    AppState *s = &m_state;
    m_rows->start([s] { return s->loadProcessingLossSummaries(); });
}

void ProcessingLossReportScreen::showLoaded()
{
    // The rows must be in the model before the figures are worked out, because the figures are
    // read back from the model.
    m_model->setRows(m_rows->value());
    const Loss::Figures f = Loss::figures(m_model->rows());
    m_runsPill->setLabel(Loss::auditedRunsPill(f));
    m_lossPill->setLabel(Loss::totalLossPill(f));
    m_variancePill->setLabel(Loss::avgVariancePill(f));
    // The accent is set on each load in both directions, so a pill that turned red goes back to
    // amber when a later load brings the variance down.
    m_variancePill->setAccent(Loss::varianceIsHigh(f) ? QColor(AppTheme::Palette::red600) : QColor(AppTheme::Palette::amber700));
    showList();
}
