/*
 * Shows one batch in a side panel: identity and status badge, four metric cards, origin rows, a
 * short custody timeline and the action buttons. It loads nothing itself. showBatch() fills
 * everything but the timeline and showCustody() fills the timeline alone; neither calls the other,
 * so on a change of batch the owner has to call both, or the old custody page stays. Events become
 * pairs of text lines in the model, the delegate paints them at a fixed row height, and
 * showCustody() uses that height to size the list. Presses on "Expand", a timeline row or the
 * action buttons are passed on for the owner to handle.
 */
#include "screens/aggregator/home/batch_inspector.h"

#include "l10n/l10n.h"
#include "l10n/money_format.h"
#include "platform/clipboard.h"
#include "screens/aggregator/home/home_card.h"
#include "services/custody/batch_views.h"
#include "services/custody/custody_events.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Page numbers of m_custody. They match the order in which the constructor adds the pages, spinner
// 0 to list 3, so a change to one needs the same change to the other.
enum InspectorCustodyPage { inspectorSpinner, inspectorError, inspectorEmpty, inspectorList };

// homeCard() returns the card and hands back its layout through `box`. The border is the
// background colour made slightly darker, so a caller chooses just one colour for both.
QFrame *inspectorMetricCard(const QString &title, const QString &value, const QString &icon, const QColor &colour,
                            const QColor &background, const QString &subtitle, QWidget *parent)
{
    QBoxLayout *box = nullptr;
    QFrame *card = homeCard(parent, &box, background, background.darker(108), 12);
    card->setObjectName(QStringLiteral("inspectorMetric"));
    box->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->addWidget(Kit::text(title, {12, 700, AppTheme::Palette::slate600}, card, Kit::TextLook::bare), 1);
    head->addWidget(AppIcon::label(icon, 18, colour, card));
    box->addLayout(head);
    QLabel *v = Kit::text(value, {18, 700, colour}, card, Kit::TextLook::bare);
    v->setObjectName(QStringLiteral("metricValue"));
    box->addWidget(v);
    // Without a subtitle no label is made, so the card keeps no empty line for it.
    if (!subtitle.isEmpty()) {
        QLabel *s = Kit::text(subtitle, {11, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::bare);
        s->setObjectName(QStringLiteral("metricSubtitle"));
        box->addWidget(s);
    }
    // Cards in one grid row get the same height; the stretch takes the spare room at the bottom
    // and keeps the text at the top.
    box->addStretch(1);
    return card;
}

QLabel *inspectorSectionTitle(const QString &text, QWidget *parent)
{
    return Kit::text(text, {15, 700, AppTheme::Palette::slate900}, parent, Kit::TextLook::bare);
}

} // namespace

// ---- CustodyTimelineModel ----

void CustodyTimelineModel::setEvents(const QList<QVariantMap> &events)
{
    // The reset tells the view to forget all its indexes, so the rows may change freely until
    // endResetModel(). Just the first kShown events are kept, in the order given; a shorter list
    // is taken whole. The text is made here once, so that data() merely looks it up while
    // painting.
    beginResetModel();
    m_rows.clear();
    for (const QVariantMap &event : events.mid(0, kShown))
        m_rows.append(CustodyText::inspectorEventLines(event));
    endResetModel();
}

int CustodyTimelineModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CustodyTimelineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // The title is the display text and the second line has a role of its own; the delegate asks
    // for both. Other roles get an empty value, which leaves the view to its defaults.
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].first;
    if (role == SubtitleRole)
        return m_rows[index.row()].second;
    return {};
}

// ---- CustodyTimelineDelegate ----

QSize CustodyTimelineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The same height for each row whatever its text. showCustody() multiplies by this constant,
    // so a height that varied would cut rows off or leave a gap.
    return {option.rect.width(), kRowHeight};
}

void CustodyTimelineDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view paints its rows with one painter, so pen, font and render hint are put back at the
    // end, or they would leak into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, QColor(AppTheme::Palette::slate50));
    const QRectF check(r.left() + 4, r.top() + 10, 18, 18);
    AppIcon::paint(*p, check, QStringLiteral("check_circle"), QColor(AppTheme::Palette::green700));
    QFont title = option.font;
    title.setPixelSize(13);
    title.setBold(true);
    QFont sub = option.font;
    sub.setPixelSize(12);
    // The icon ends 22 px from the left edge and the text begins at 32. The width leaves 4 px free
    // on the right: a row 300 px wide gives 264 px of text, from 32 to 296.
    const QRect text(r.left() + 32, r.top() + 6, r.width() - 36, 20);
    p->setFont(title);
    p->setPen(QColor(AppTheme::Palette::slate900));
    // The text is shortened with the metrics of the font it is drawn in; text that is too long
    // ends in an ellipsis instead of wrapping into the second line.
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    p->setFont(sub);
    p->setPen(QColor(AppTheme::Palette::slate500));
    // The same box 20 px lower, so both lines share their left edge and width.
    const QRect second = text.translated(0, 20);
    p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(sub).elidedText(index.data(CustodyTimelineModel::SubtitleRole).toString(), Qt::ElideRight, second.width()));
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    // The separator starts under the text, not under the icon, and lies on the last pixel row of
    // the item.
    p->drawLine(r.left() + 32, r.bottom(), r.right(), r.bottom());
    p->restore();
}

// ---- BatchInspector ----

BatchInspector::BatchInspector(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("batchInspector"));
    // A QWidget subclass does not paint a style sheet's background or border by itself; this
    // attribute makes it do so. The selector names this one object, so the children do not get the
    // left border as well.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#batchInspector { background: white; border-left: 1px solid %slate200; }")));
    auto *root = Kit::column(this, {0, 0, 0, 0}, 0);

    // Header.
    auto *header = new QWidget(this);
    auto *h = Kit::row(header, {20, 16, 20, 12});
    auto *titles = new QVBoxLayout;
    auto *idRow = new QHBoxLayout;
    m_id = Kit::text({}, {18, 700, AppTheme::Palette::slate900}, header, Kit::TextLook::bare);
    m_id->setObjectName(QStringLiteral("inspectorBatchId"));
    // The id stays on one line and can be selected with the mouse, besides the copy button next to
    // it.
    m_id->setWordWrap(false);
    m_id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    idRow->addWidget(m_id);
    auto *copy = new QToolButton(header);
    copy->setObjectName(QStringLiteral("inspectorCopyId"));
    copy->setToolTip(QStringLiteral("Copy Batch ID"));
    copy->setAutoRaise(true);
    copy->setIcon(AppIcon::icon(QStringLiteral("content_copy"), 16, QColor(AppTheme::Palette::slate600)));
    connect(copy, &QToolButton::clicked, this, &BatchInspector::copyBatchId);
    idRow->addWidget(copy);
    idRow->addStretch(1);
    titles->addLayout(idRow);
    m_received = Kit::text({}, {12, 400, AppTheme::Palette::slate500}, header, Kit::TextLook::bare);
    m_received->setObjectName(QStringLiteral("inspectorReceived"));
    titles->addWidget(m_received);
    h->addLayout(titles, 1);
    m_badge = new QLabel(header);
    m_badge->setObjectName(QStringLiteral("inspectorBadge"));
    h->addWidget(m_badge, 0, Qt::AlignTop);
    root->addWidget(header);

    // Body.
    auto *scroll = Kit::scrollArea(this, {}, Kit::Scrolling::vertical);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("inspectorBody"));
    auto *col = Kit::column(body, {20, 4, 20, 16}, 14);
    // Empty until showBatch(). It has to sit inside the column of `body`, because showBatch()
    // takes the parent for new cards from the layout's parentWidget(); the same holds for
    // m_details below.
    m_metrics = new QGridLayout;
    m_metrics->setSpacing(10);
    col->addLayout(m_metrics);

    QBoxLayout *detailBox = nullptr;
    QFrame *details = homeCard(body, &detailBox, QColor(AppTheme::Palette::slate50));
    detailBox->addWidget(inspectorSectionTitle(QStringLiteral("Farmer & Origin Traceability"), details));
    m_details = Kit::column(nullptr, 2);
    detailBox->addLayout(m_details);
    col->addWidget(details);

    auto *timelineHead = new QHBoxLayout;
    timelineHead->addWidget(inspectorSectionTitle(QStringLiteral("Custody Audit Timeline"), body), 1);
    QPushButton *expand = Kit::smallButton(QStringLiteral("Expand"), Kit::SmallButton::outlined, body);
    expand->setObjectName(QStringLiteral("inspectorExpand"));
    connect(expand, &QPushButton::clicked, this, &BatchInspector::historyRequested);
    timelineHead->addWidget(expand);
    col->addLayout(timelineHead);

    m_custody = new QStackedWidget(body);
    m_custody->setObjectName(QStringLiteral("inspectorCustody"));
    // The first page added to a stack becomes the current one, so the panel shows the spinner
    // until the first showCustody().
    m_custody->addWidget(new BusySpinner(22, QColor(AppTheme::Palette::green700), m_custody));
    QBoxLayout *errorBox = nullptr;
    QFrame *error = homeCard(m_custody, &errorBox, QColor(AppTheme::Palette::red50), QColor(AppTheme::Palette::red200), 12);
    m_custodyError = Kit::text({}, {13, 400, QColor(AppTheme::Palette::red700)}, error, Kit::TextLook::bare);
    m_custodyError->setObjectName(QStringLiteral("inspectorCustodyError"));
    errorBox->addWidget(m_custodyError);
    m_custody->addWidget(error);
    m_custodyEmpty = Kit::text(QStringLiteral("No prior transfers recorded. Initial delivery accepted."),
                               {13, 400, AppTheme::Palette::slate500}, m_custody, Kit::TextLook::bare);
    m_custodyEmpty->setObjectName(QStringLiteral("inspectorCustodyEmpty"));
    m_custody->addWidget(m_custodyEmpty);
    m_timeline = new CustodyTimelineModel(this);
    m_timelineView = new QListView(m_custody);
    m_timelineView->setObjectName(QStringLiteral("inspectorTimeline"));
    m_timelineView->setModel(m_timeline);
    // A view does not take ownership of its delegate, so the delegate is made a child of the view
    // to be destroyed with it.
    m_timelineView->setItemDelegate(new CustodyTimelineDelegate(m_timelineView));
    m_timelineView->setFrameShape(QFrame::NoFrame);
    // The list never scrolls by itself: showCustody() makes it tall enough for all its rows, and
    // the surrounding scroll area moves the whole body.
    m_timelineView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_timelineView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_timelineView->setSelectionMode(QAbstractItemView::NoSelection);
    m_timelineView->setMouseTracking(true);
    m_timelineView->setCursor(Qt::PointingHandCursor);
    // Which row was pressed does not matter: each one asks for the full history, just as "Expand"
    // does.
    connect(m_timelineView, &QListView::clicked, this, [this](const QModelIndex &) { Q_EMIT historyRequested(); });
    m_custody->addWidget(m_timelineView);
    col->addWidget(m_custody);
    col->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    // Action bar.
    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("inspectorActions"));
    auto *a = Kit::row(actions, {20, 10, 20, 14});
    a->addStretch(1);
    m_resolve = Kit::smallButton(QStringLiteral("Manager resolution"), Kit::SmallButton::danger, actions);
    m_resolve->setObjectName(QStringLiteral("inspectorResolve"));
    connect(m_resolve, &QPushButton::clicked, this, &BatchInspector::resolveRequested);
    a->addWidget(m_resolve);
    m_aggregate = Kit::smallButton(QStringLiteral("Aggregate into Lot"), Kit::SmallButton::filled, actions);
    m_aggregate->setObjectName(QStringLiteral("inspectorAggregate"));
    connect(m_aggregate, &QPushButton::clicked, this, &BatchInspector::aggregateRequested);
    a->addWidget(m_aggregate);
    root->addWidget(actions);
}

// Replaces the header, the cards, the origin rows and the buttons' visibility. The custody stack
// is left as it is. The batch is copied because copyBatchId() needs it later.
void BatchInspector::showBatch(const BatchItem &batch)
{
    m_batch = batch;
    m_id->setText(batch.batchId);
    m_received->setText(QStringLiteral("Received: ") + L10n::formatDate(batch.timestamp));
    const QColor colour = BatchViews::statusColor(batch);
    const QString label = BatchViews::statusLabel(batch);
    // Statuses are shown in capitals except this one. The comparison is with the display text, so
    // it has to follow any change of wording in BatchViews::statusLabel().
    m_badge->setText(label == QLatin1String("Allocated to Lot") ? label : label.toUpper());
    QColor tint = colour;
    // The badge's background is the status colour at one tenth opacity. It is written as HexArgb
    // below because the plain colour name drops the alpha and would give a solid fill.
    tint.setAlphaF(0.1);
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; font-size: 11px; font-weight: 700; %3 }")
                               .arg(AppTheme::readableOn(colour, tint).name(), tint.name(QColor::HexArgb),
                                    AppTheme::Pill::label(11, 3, 10)));

    // Metric cards.
    for (QWidget *card : std::as_const(m_metricCards)) {
        // deleteLater() waits for the event loop, so the old cards are hidden now; otherwise they
        // would show together with the new ones until then.
        card->hide();
        card->deleteLater();
    }
    m_metricCards.clear();
    QWidget *host = m_metrics->parentWidget();
    // The limit itself still counts as optimal: 12.5 gives the blue card, 12.6 the amber one with
    // "Check Dryness".
    const bool optimal = batch.moisture <= 12.5;
    const QColor blue(AppTheme::Palette::blue600);
    const QColor amber(AppTheme::Palette::amber700);
    m_metricCards = {
        inspectorMetricCard(QStringLiteral("Quality Grade"), batch.grade, QStringLiteral("verified_user"), QColor(AppTheme::Palette::green700),
                            QColor(AppTheme::Palette::green50), {}, host),
        inspectorMetricCard(QStringLiteral("Moisture %"), QString::number(batch.moisture, 'f', 1) + QLatin1Char('%'),
                            QStringLiteral("water_drop"), optimal ? blue : amber,
                            optimal ? QColor(AppTheme::Palette::blue50) : QColor(AppTheme::Palette::amber50),
                            optimal ? QStringLiteral("Optimal (≤12.5%)") : QStringLiteral("Check Dryness"), host),
        inspectorMetricCard(QStringLiteral("Net Weight"), QString::number(batch.weight, 'f', 1) + QStringLiteral(" kg"),
                            QStringLiteral("scale"), QColor(AppTheme::Palette::coffee600), QColor(AppTheme::Palette::linen50), {}, host),
        inspectorMetricCard(QStringLiteral("Bag Count"), QString::number(batch.bags), QStringLiteral("inventory_box"), QColor(AppTheme::Palette::slate600),
                            QColor(AppTheme::Palette::slate50),
                            batch.bagTypeName && !batch.bagTypeName->isEmpty() ? *batch.bagTypeName : QStringLiteral("Bags"), host),
    };
    // The new cards are children of `host` but have no cell yet; this puts them into the grid in
    // the order of the list.
    placeMetrics();

    // Origin details.
    Kit::clearLayoutItems(m_details);
    QWidget *detailHost = m_details->parentWidget();
    auto row = [&](const QString &label, const QString &value, bool highlight = false) {
        QWidget *w = Kit::detailRow(label, value, detailHost,
                                    highlight ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::slate900),
                                    Kit::DetailLook::halves);
        w->setObjectName(QStringLiteral("inspectorDetail"));
        // Keeps the row's label readable on the widget itself, since all rows share one object
        // name.
        w->setProperty("kvLabel", label);
        m_details->addWidget(w);
    };
    // A missing plot name or product form gets a default text, while a missing lot code or a gross
    // value of zero leaves its row out altogether.
    row(QStringLiteral("Farm / Plot Name"), batch.plotName.isEmpty() ? QStringLiteral("Primary Farm Plot") : batch.plotName);
    row(QStringLiteral("Commodity & Variety"), batch.commodity + QStringLiteral(" • ") + batch.variety);
    row(QStringLiteral("Product Form"), batch.productForm ? *batch.productForm : QStringLiteral("Parchment"));
    row(QStringLiteral("Facility Storage"), batch.warehouseLocation);
    if (batch.aggregateLotId && !batch.aggregateLotId->isEmpty())
        row(QStringLiteral("Assigned Lot Code"), *batch.aggregateLotId, true);
    if (batch.grossEarnings > 0)
        row(QStringLiteral("Estimated Gross"), formatFacilityMoney(QStringLiteral("KES"), 0, batch.grossEarnings));

    // Two separate tests, so the panel does not assume that exactly one of the buttons shows.
    m_resolve->setVisible(BatchViews::isHeldOrRejected(batch));
    m_aggregate->setVisible(!BatchViews::countsAsAllocated(batch));
}

void BatchInspector::showCustody(const BatchCustodyView &view)
{
    // Events come first, then the error, and with neither the load counts as still running. An
    // empty list is therefore a finished load without transfers and shows the text page, not the
    // spinner.
    if (view.events) {
        m_timeline->setEvents(*view.events);
        if (view.events->isEmpty()) {
            m_custody->setCurrentIndex(inspectorEmpty);
        } else {
            // Needs setEvents() to have run, as rowCount() counts the rows kept, not the events
            // passed in. Three rows give three times kRowHeight plus 2 px.
            m_timelineView->setFixedHeight(int(m_timeline->rowCount()) * CustodyTimelineDelegate::kRowHeight + 2);
            m_custody->setCurrentIndex(inspectorList);
        }
    } else if (!view.error.isEmpty()) {
        m_custodyError->setText(view.error);
        m_custody->setCurrentIndex(inspectorError);
    } else {
        m_custody->setCurrentIndex(inspectorSpinner);
    }
    // The stack is as tall as the page it shows.
    for (int i = 0; i < m_custody->count(); ++i)
        m_custody->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == m_custody->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_custody->adjustSize();
    // Tells the body's column that the wanted height changed, so that what surrounds the stack is
    // laid out again.
    m_custody->updateGeometry();
}

void BatchInspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Cards are moved just when the width crosses kOneRowWidth, not on every pixel of a drag;
    // m_oneRow remembers the arrangement in use.
    if ((width() >= kOneRowWidth) != m_oneRow)
        placeMetrics();
}

void BatchInspector::placeMetrics()
{
    m_oneRow = width() >= kOneRowWidth;
    // Cards already in the grid are taken out before they get new cells, or they would be held
    // there twice. For cards fresh from showBatch() this does nothing.
    for (QWidget *card : std::as_const(m_metricCards))
        m_metrics->removeWidget(card);
    // With two columns, the third and fourth get stretch 0; a stretch left over from the one-row
    // arrangement would keep half the width for empty columns.
    for (int c = 0; c < 4; ++c)
        m_metrics->setColumnStretch(c, m_oneRow || c < 2 ? 1 : 0);
    // In two columns the cards run left to right, then down: index 2, the net weight, goes to row
    // 1, column 0, and index 3 to row 1, column 1.
    for (int i = 0; i < m_metricCards.size(); ++i) {
        if (m_oneRow)
            m_metrics->addWidget(m_metricCards[i], 0, i);
        else
            m_metrics->addWidget(m_metricCards[i], i / 2, i % 2);
    }
}

void BatchInspector::copyBatchId()
{
    // Takes the id from the batch of the last showBatch(), not from the label's text.
    Clipboard::current().setText(m_batch.batchId);
    AppSnackBar::showMessage(this, QStringLiteral("Batch ID copied to clipboard"), std::chrono::seconds(1));
}
