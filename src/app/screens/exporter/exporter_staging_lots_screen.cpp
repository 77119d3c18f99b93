/*
 * Shows the staging lots as a page of totals followed by a grid of cards with quality actions.
 * read() supplies the rows and buildBody() turns them into widgets for the base list page. The
 * window width picks one of two forms: on desktop "New blend" is part of the body, otherwise it
 * floats over the page. render() stores that choice in m_renderedDesktop, buildBody() reads it,
 * and resizeEvent() compares against it to see when a rebuild is due. The blend and record actions
 * are coroutines that wait for a page or sheet and reload only after a positive result.
 */
#include "screens/exporter/exporter_staging_lots_screen.h"

#include "screens/exporter/exporter_blend_wizard_screen.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_quality_events.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_formats.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/exporter/exporter_lot_headers.h"
#include "widgets/exporter/exporter_responsive_row.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// Stacks a small label over a large value. The value is also kept as a dynamic property under the
// box's own object name, so it can be read without searching for the inner label.
QWidget *stagingMetric(const QString &label, const QString &value, const QColor &valueColour, const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setProperty("value", value);
    auto *column = Kit::column(box, {0, 0, 0, 0}, 2);
    column->addWidget(
        Kit::text(label, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, box, Kit::TextLook::bodyLine));
    QLabel *number = Kit::text(value, {18, 700, valueColour}, box, Kit::TextLook::bodyLine);
    number->setObjectName(QStringLiteral("metricValue"));
    column->addWidget(number);
    return box;
}

} // namespace

// Counts and weighs in one pass. A lot whose status is neither open nor sealed still adds to the
// total and the weight, so open + sealed can be less than total: lots of 100 kg open, 50 kg sealed
// and 10 kg with no status give total 3, open 1, sealed 1 and 160 kg.
ExporterStagingLotsScreen::Totals ExporterStagingLotsScreen::totalsOf(const QList<ExporterStagingLotRecord> &lots)
{
    Totals totals;
    totals.total = int(lots.size());
    for (const ExporterStagingLotRecord &lot : lots) {
        const QString status = ExporterValues::plainText(lot.value(QStringLiteral("status")));
        if (status == QLatin1String(StagingLotStatus::open))
            ++totals.open;
        else if (status == QLatin1String(StagingLotStatus::sealed))
            ++totals.sealed;
        totals.weightKg += ExporterValues::realOr(lot.value(QStringLiteral("current_weight_kg")));
    }
    return totals;
}

// The floating button is built before start() because render() and resizeEvent() use
// m_floatingButton without a null check. Keep start() as the last step.
ExporterStagingLotsScreen::ExporterStagingLotsScreen(AppState &state, QWidget *parent)
    : ExporterListPage(QStringLiteral("exporterStagingLotsScreen"), QStringLiteral("staging"),
                       QStringLiteral("Prepare / blend stock"), QStringLiteral("Could not load the staging lots."), parent)
    , m_state(state)
{
    // The floating "New blend" of narrow windows.
    m_floatingButton = Kit::primaryButton(QStringLiteral("New blend"), this);
    m_floatingButton->setIcon(AppIcon::icon(QStringLiteral("add"), 18, Qt::white));
    m_floatingButton->setObjectName(QStringLiteral("newBlendFloatingButton"));
    // Hidden explicitly, since Qt would otherwise show a child together with its parent; render()
    // decides later whether it appears.
    m_floatingButton->hide();
    QPointer<ExporterStagingLotsScreen> self(this);
    connect(m_floatingButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->openBlendWizard();
    });
    start();
}

// Keeps the floating button 24 px from the right and bottom edges, outside any layout: in a page
// 700 px wide, a button 140 px wide starts at x = 700 - 140 - 24 = 536. The page is rebuilt only
// when the desktop state differs from the one last rendered, not on each resize.
void ExporterStagingLotsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize hint = m_floatingButton->sizeHint();
    m_floatingButton->setGeometry(width() - hint.width() - 24, height() - hint.height() - 24, hint.width(), hint.height());
    m_floatingButton->raise();
    // Queued so that the widgets are not replaced while Qt is still delivering the resize. With
    // this object as the context, Qt drops the pending call if the screen is destroyed first.
    if (DesktopModalHelper::isDesktop(this) != m_renderedDesktop)
        QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
}

QCoro::Task<QList<QVariantMap>> ExporterStagingLotsScreen::read()
{
    return m_state.loadExporterStagingLots();
}

// The desktop state must be stored before the base class renders, because buildBody() reads
// m_renderedDesktop rather than asking again. That way the floating button and the body always
// agree on which form is shown.
void ExporterStagingLotsScreen::render()
{
    m_renderedDesktop = DesktopModalHelper::isDesktop(this);
    m_floatingButton->setVisible(!m_renderedDesktop && showsList());
    // Keeps the button stacked above its sibling widgets, which would otherwise be able to cover
    // it and take its clicks.
    m_floatingButton->raise();
    ExporterListPage::render();
}

// Creates a new set of widgets on each call, none of them with a parent yet, so the caller has to
// take them over. They come in display order from top to bottom.
QList<QWidget *> ExporterStagingLotsScreen::buildBody()
{
    const bool desktop = m_renderedDesktop;
    QPointer<ExporterStagingLotsScreen> self(this);
    // Makes the in-page button on demand, because it has two possible places: inside the empty
    // hint or in a row under the banner. The button is its own connection context, so the
    // connection ends with it, while the guarded pointer covers the screen's lifetime.
    auto newBlendButton = [self] {
        QPushButton *button = Kit::primaryButton(QStringLiteral("New blend"));
        button->setIcon(AppIcon::icon(QStringLiteral("add"), 18, Qt::white));
        button->setObjectName(QStringLiteral("newBlendButton"));
        QObject::connect(button, &QPushButton::clicked, button, [self] {
            if (self)
                self->openBlendWizard();
        });
        return button;
    };
    // Without lots the hint is the whole body: no banner of zeros and no empty grid.
    if (lots().isEmpty()) {
        QWidget *empty = Kit::emptyState(QStringLiteral("merge"), QStringLiteral("No staging lots yet"),
                                         QStringLiteral("Combine available inventory lines into a staging lot before "
                                                        "container allocation."),
                                         nullptr, QStringLiteral("exporterEmptyState"));
        empty->setObjectName(QStringLiteral("stagingEmptyHint"));
        // The cast is unchecked and relies on Kit::emptyState giving its widget a QVBoxLayout. A
        // different layout type there would make this call undefined behaviour.
        if (desktop)
            static_cast<QVBoxLayout *>(empty->layout())->addWidget(newBlendButton(), 0, Qt::AlignHCenter);
        return {empty};
    }
    const Totals totals = totalsOf(lots());
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("stagingOverviewBanner"));
    banner->setAttribute(Qt::WA_StyledBackground, true);
    // The rule is tied to the object name because a style sheet also reaches child widgets and
    // QLabel derives from QFrame: a plain QFrame selector would draw the border around the labels
    // too.
    banner->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#stagingOverviewBanner { background: %white; border: 1px solid %slate200;"
                                         " border-radius: 18px; }")));
    auto *bannerColumn = Kit::column(banner, {18, 16, 18, 16}, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(Kit::text(QStringLiteral("Staging overview"), {16, 700}, banner, Kit::TextLook::bodyLine), 1);
    // One lot reads "1 lot" and three read "3 lots"; zero does not get here because of the early
    // return above.
    QLabel *count = Kit::text(
        QString::number(totals.total) + QStringLiteral(" lot") + (totals.total == 1 ? QString() : QStringLiteral("s")),
        {13, 700, QColor::fromRgba(AppTheme::Palette::slate500)}, banner, Kit::TextLook::bodyLine);
    count->setObjectName(QStringLiteral("stagingTotalLots"));
    top->addWidget(count);
    bannerColumn->addLayout(top);
    auto *metrics = new ExporterResponsiveRow(480, 16, banner);
    metrics->addWidget(stagingMetric(QStringLiteral("Total kg"), ExporterFormats::formatKg(totals.weightKg),
                                     QColor::fromRgba(AppTheme::Palette::green700), QStringLiteral("metricTotalKg")));
    metrics->addWidget(stagingMetric(QStringLiteral("Open"), QString::number(totals.open),
                                     QColor::fromRgba(AppTheme::Palette::slate900), QStringLiteral("metricOpen")));
    metrics->addWidget(stagingMetric(QStringLiteral("Sealed"), QString::number(totals.sealed),
                                     QColor::fromRgba(AppTheme::Palette::slate900), QStringLiteral("metricSealed")));
    bannerColumn->addWidget(metrics);
    QList<QWidget *> body{banner};
    // The leading stretch takes up the free width and pushes the button to the right edge.
    if (desktop) {
        auto *row = new QWidget;
        auto *rowLayout = Kit::row(row, {0, 0, 0, 0});
        rowLayout->addStretch(1);
        rowLayout->addWidget(newBlendButton());
        body.append(row);
    }
    QList<QWidget *> cards;
    for (const ExporterStagingLotRecord &lot : lots())
        cards.append(buildCard(lot, desktop));
    // With a minimum of 320 and the default spacing of 12, a width of 1000 gives floor(1000 / 332)
    // = 3 columns of (1000 - 24) / 3 = 325.3 px. The minimum is not a hard floor: from 480 px on
    // there are at least two columns, which at 480 are 234 px each.
    body.append(ExporterResponsiveLayout::cardGrid(cards, 320));
    if (!desktop) {
        // Room at the foot for the floating button.
        auto *foot = new QWidget;
        // The button floats 24 px above the bottom edge, so 72 px leaves 48 px for its own height.
        // Change this together with the margin in resizeEvent().
        foot->setFixedHeight(72);
        body.append(foot);
    }
    return body;
}

// Builds one card from the stored record: header and status chip, source count, then the quality
// buttons. The card has no parent until the grid receives it.
QWidget *ExporterStagingLotsScreen::buildCard(const ExporterStagingLotRecord &lot, bool desktop)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 10);
    card->setObjectName(QStringLiteral("stagingLotCard"));
    card->setProperty("stagingCode", ExporterLotDisplay::stagingPrimaryTitle(lot));
    auto *top = Kit::row(nullptr, 10);
    top->addWidget(new ExporterStagingLotHeader(lot, card), 1);
    // Only "sealed" turns the chip blue; any other status, the "Unknown" case included, is shown
    // in green.
    const QString status = ExporterValues::plainText(lot.value(QStringLiteral("status")));
    // The status as stored ("open", "sealed"), "Unknown" when there is none.
    QLabel *chip = Kit::pill(status.isEmpty() ? QStringLiteral("Unknown") : status,
                             status == QLatin1String("sealed") ? QColor::fromRgba(AppTheme::Palette::blue700)
                                                               : QColor::fromRgba(AppTheme::Palette::green700),
                             status == QLatin1String("sealed") ? QColor::fromRgba(AppTheme::Palette::blue100)
                                                               : QColor::fromRgba(AppTheme::Palette::green100),
                             card);
    chip->setObjectName(QStringLiteral("stagingStatusChip"));
    top->addWidget(chip, 0, Qt::AlignTop);
    Kit::columnOf(card)->addLayout(top);
    QLabel *sources =
        Kit::text(ExporterValues::textOr(lot.value(QStringLiteral("source_line_count")), QStringLiteral("0")) +
                      QStringLiteral(" source inventory lines"),
                  {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
    sources->setObjectName(QStringLiteral("stagingSources"));
    Kit::columnOf(card)->addWidget(sources);
    const QString id = ExporterValues::plainText(lot.value(QStringLiteral("exporter_staging_lot_id")));
    // Both quality actions identify their subject by this id, so a lot without one gets no buttons
    // at all.
    if (!id.isEmpty()) {
        QPointer<ExporterStagingLotsScreen> self(this);
        auto *buttons = new ExporterResponsiveRow(desktop ? 0 : 280, 10, card);
        QPushButton *record = Kit::secondaryButton(QStringLiteral("Record QC"));
        record->setObjectName(QStringLiteral("stagingRecordQc"));
        // The record is captured by value, so the click still has its lot after the rows have been
        // reloaded. The returned task is dropped on purpose-free terms: a QCoro task starts at
        // once and runs on without being awaited.
        connect(record, &QPushButton::clicked, card, [self, lot] {
            if (self)
                self->recordQc(lot);
        });
        QPushButton *history = Kit::textButton(QStringLiteral("View QC history"));
        history->setObjectName(QStringLiteral("stagingQcHistory"));
        connect(history, &QPushButton::clicked, card, [self, lot] {
            if (self)
                self->viewQcHistory(lot);
        });
        buttons->addWidget(record);
        buttons->addWidget(history);
        Kit::columnOf(card)->addWidget(buttons);
    }
    return card;
}

// Opens the wizard and waits for its result. The builder captures the AppState pointer instead of
// the screen, so building the page does not depend on this object.
QCoro::Task<> ExporterStagingLotsScreen::openBlendWizard()
{
    QPointer<ExporterStagingLotsScreen> self(this);
    AppState *state = &m_state;
    Navigator::PageBuilder builder = [state](QWidget *parent) -> QWidget * { return new ExporterBlendWizardScreen(*state, parent); };
    const QVariant result =
        co_await ExporterPageOpening::pushForResult(this, QStringLiteral("ExporterBlendWizardScreen"), std::move(builder));
    // Only a real boolean true counts as created. The type check matters because toBool() also
    // converts other types, for instance a non-empty string such as "yes"; an invalid result gives
    // false.
    const bool created = result.typeId() == QMetaType::Bool && result.toBool();
    // The screen may have been destroyed during the wait, so the guarded pointer is tested before
    // any member is used.
    if (!self || !created)
        co_return;
    ExporterWorkflowRefresh::instance().refresh();
    self->reload();
}

// The lot is taken by value because a coroutine copies its parameters into its own frame; a
// reference could dangle once the function suspends. A sheet closed without recording ends here
// with no reload.
QCoro::Task<> ExporterStagingLotsScreen::recordQc(ExporterStagingLotRecord lot)
{
    QPointer<ExporterStagingLotsScreen> self(this);
    QualityEventSubject subject;
    subject.stagingLotId = ExporterValues::plainText(lot.value(QStringLiteral("exporter_staging_lot_id")));
    const bool recorded = co_await showExporterQualityEventSheet(this, m_state, subject);
    if (!self || !recorded)
        co_return;
    ExporterWorkflowRefresh::instance().refresh();
    self->reload();
}

// Viewing changes nothing, so no refresh follows, and no guarded pointer is needed since no member
// is used after the wait.
QCoro::Task<> ExporterStagingLotsScreen::viewQcHistory(ExporterStagingLotRecord lot)
{
    QualityEventSubject subject;
    subject.stagingLotId = ExporterValues::plainText(lot.value(QStringLiteral("exporter_staging_lot_id")));
    co_await showExporterQualityHistory(this, m_state,
                                        QStringLiteral("QC history \u00B7 ") + ExporterLotDisplay::stagingPrimaryTitle(lot),
                                        subject);
}
