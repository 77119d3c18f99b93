/*
 * Builds the dashboard's cards from plain values. Each builder assembles a widget tree with the
 * Kit helpers and returns it without a parent, so the caller takes it over by placing it. The
 * three lists share one path: the first few maps become dashboardRow widgets, rowColumn stacks
 * them, and dashboardEmptyCard stands in for an empty list. Clicks run the callbacks passed in,
 * and a row that hands over its map holds a copy, so later changes to the caller's list do not
 * reach it. The overview card also carries an ExporterVerificationSeal, a painted child outside
 * the layout that the card moves on every resize.
 */
#include "screens/exporter/exporter_dashboard_cards.h"

#include "services/exporter/exporter_dashboard_rules.h"
#include "services/exporter/exporter_formats.h"
#include "services/exporter/exporter_values.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

using ExporterValues::textOr;

// A row of a recent list that acts on a click.
class DashboardRow : public QFrame
{
public:
    // An empty onClick is allowed and gives an inert row: the cursor stays as it was and click()
    // does nothing. The lists use this for restricted accounts.
    DashboardRow(std::function<void()> onClick, QWidget *parent) : QFrame(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("dashboardRow"));
        setAttribute(Qt::WA_StyledBackground, true);
        // The id selector ties the border to the row itself. QLabel is a QFrame too, so a plain
        // QFrame rule would also frame the labels inside; the object name above has to match the
        // selector.
        setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#dashboardRow { background: %white; border: 1px solid %slate200;"
                                     " border-radius: 14px; }")));
        if (m_onClick)
            setCursor(Qt::PointingHandCursor);
    }
    // Runs the same action as a left click, so the row can also be triggered without a mouse
    // event.
    void click()
    {
        if (m_onClick)
            m_onClick();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The action waits for the release and checks where it happens, so a press can be called
        // off by dragging out of the row. Other buttons are ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            click();
    }

private:
    std::function<void()> m_onClick;
};

// Returns a row without a parent. An empty subtitle gets no label at all, so the title is then
// centred alone beside the trailing widget, and trailing may be null.
QWidget *dashboardRow(const QString &title, const QString &subtitle, QWidget *trailing, std::function<void()> onClick)
{
    auto *row = new DashboardRow(std::move(onClick), nullptr);
    auto *layout = Kit::row(row, {14, 12, 14, 12}, 10);
    auto *lines = Kit::column(nullptr, 2);
    QLabel *heading = Kit::text(title, {14, 700}, row, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("dashboardRowTitle"));
    lines->addWidget(heading);
    if (!subtitle.isEmpty()) {
        QLabel *line =
            Kit::text(subtitle, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, row, Kit::TextLook::body);
        line->setObjectName(QStringLiteral("dashboardRowSubtitle"));
        lines->addWidget(line);
    }
    // The stretch of 1 gives the text the spare width, while the trailing widget, with stretch 0,
    // keeps its own width at the right edge.
    layout->addLayout(lines, 1);
    if (trailing) {
        // The row becomes the owner of the trailing widget, which callers create without a parent,
        // and deletes it with itself.
        trailing->setParent(row);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // Keeps the title readable on the row itself, without a search for the label inside.
    row->setProperty("rowTitle", title);
    return row;
}

// Stands in for a list without entries: an icon beside one message that takes the remaining width.
QWidget *dashboardEmptyCard(const QString &iconName, const QString &message)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 8);
    card->setObjectName(QStringLiteral("dashboardEmptyCard"));
    // This layout starts without a parent; adding it to the card's column at the end hands it
    // over, and its widgets already belong to the card.
    auto *row = Kit::row(nullptr, 10);
    row->addWidget(Kit::iconLabel(iconName, 20, QColor::fromRgba(AppTheme::Palette::slate500), card));
    QLabel *text =
        Kit::text(message, {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("dashboardEmptyText"));
    row->addWidget(text, 1);
    Kit::columnOf(card)->addLayout(row);
    return card;
}

// Stacks the rows in the order given, 12 px apart. Adding a row to the layout makes the box its
// parent, so deleting the box deletes the rows.
QWidget *rowColumn(const QList<QWidget *> &rows)
{
    auto *box = new QWidget;
    auto *layout = Kit::column(box, {0, 0, 0, 0}, 12);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return box;
}

// Builds one figure of the overview: icon, label and number, centred in a column. Highlight
// changes the icon's tint and the "highlighted" property; the number keeps its colour.
QWidget *overviewStat(const QString &label, int value, const QString &iconName, bool highlight, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("warehouseOverviewStat"));
    box->setProperty("label", label);
    auto *layout = Kit::column(box, {0, 0, 0, 0}, 4);
    const QColor tint = highlight ? QColor(AppTheme::Palette::amber600) : QColor::fromRgba(AppTheme::Palette::green700);
    layout->addWidget(Kit::iconLabel(iconName, 22, tint, box), 0, Qt::AlignHCenter);
    QLabel *name = Kit::text(label, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, box, Kit::TextLook::body);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    QLabel *number =
        Kit::text(QStringLiteral("(") + QString::number(value) + QLatin1Char(')'), {15, 700}, box, Kit::TextLook::body);
    number->setObjectName(QStringLiteral("warehouseOverviewStatValue"));
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    // Holds the text as shown, not the bare number: a value of 7 is stored as the string "(7)".
    box->setProperty("value", number->text());
    box->setProperty("highlighted", highlight);
    return box;
}

// The overview card keeps its seal pinned over its top right corner.
class OverviewCardFrame : public QFrame
{
public:
    using QFrame::QFrame;
    // Stays null until warehouseOverviewCard sets it, so a resize before that skips the placement.
    // The card owns the seal as its parent; this pointer only refers to it.
    ExporterVerificationSeal *seal = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        // No layout holds the seal, so each resize has to place it again. In a card 360 px wide a
        // seal of 76 px goes to x = 360 - 76 - 10 = 274, which leaves 10 px to the right edge.
        if (seal) {
            // A child draws only inside its card: the seal sits in the top right corner.
            seal->move(width() - seal->width() - 10, 8);
            // Keeps the seal above its siblings, the labels it may overlap.
            seal->raise();
        }
    }
};

} // namespace

namespace ExporterDashboardCards {

// The state is turned into texts, a tone and a choice of action by
// ExporterDashboardRules::statusCard; this function only gives them a look. The application may be
// null, and the "Submitted: " line is then left out.
QWidget *registrationStatusCard(ExporterAccessState state, const QVariantMap *application,
                                std::function<void()> openRegistration, std::function<void()> checkStatus)
{
    using Tone = ExporterDashboardRules::StatusCard::Tone;
    const ExporterDashboardRules::StatusCard texts = ExporterDashboardRules::statusCard(state);
    // Green and the warehouse icon are the starting point, so they hold for any tone other than
    // amber and red.
    QColor accent = QColor::fromRgba(AppTheme::Palette::green700);
    QColor fill = QColor(AppTheme::Palette::green50);
    QString iconName = QStringLiteral("warehouse");
    if (texts.tone == Tone::amber) {
        accent = QColor(AppTheme::Palette::amber700);
        fill = QColor(AppTheme::Palette::amber50);
        iconName = QStringLiteral("hourglass");
    } else if (texts.tone == Tone::red) {
        accent = QColor::fromRgba(AppTheme::Palette::red700);
        fill = QColor(AppTheme::Palette::red50);
        iconName = QStringLiteral("error");
    }
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("registrationStatusCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The colours depend on the tone, so they are filled in with arg. HexArgb writes #AARRGGBB,
    // the order in which Qt reads eight-digit colours, and lighter(170) makes the border a paler
    // shade of the accent.
    card->setStyleSheet(QStringLiteral("QFrame#registrationStatusCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 18px; }")
                            .arg(fill.name(QColor::HexArgb), accent.lighter(170).name(QColor::HexArgb)));
    card->setProperty("tone", int(texts.tone));
    auto *column = Kit::column(card, {18, 18, 18, 18}, 8);
    auto *top = Kit::row(nullptr, 10);
    top->addWidget(Kit::iconLabel(iconName, 24, accent, card), 0, Qt::AlignTop);
    QLabel *title = Kit::text(texts.title, {16, 700, accent.darker(120)}, card, Kit::TextLook::body);
    title->setObjectName(QStringLiteral("registrationStatusTitle"));
    top->addWidget(title, 1);
    if (!texts.badge.isEmpty()) {
        QLabel *badge = Kit::pill(texts.badge, accent, QColor(AppTheme::Palette::amber100), card);
        badge->setObjectName(QStringLiteral("registrationStatusBadge"));
        top->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    QLabel *text =
        Kit::text(texts.text, {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("registrationStatusText"));
    column->addWidget(text);
    // A null application and one without a submission date both end in an empty string, so the
    // single test below covers both.
    const QString submitted =
        application ? ExporterValues::plainText(application->value(QStringLiteral("submitted_at"))) : QString();
    if (!submitted.isEmpty()) {
        QLabel *line = Kit::text(QStringLiteral("Submitted: ") + ExporterFormats::formatApplicationDate(submitted),
                                 {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body);
        line->setObjectName(QStringLiteral("registrationSubmittedAt"));
        column->addWidget(line);
    }
    QPushButton *button = Kit::primaryButton(texts.button, card);
    button->setObjectName(QStringLiteral("registrationStatusButton"));
    // Just one of the two callbacks is kept: checkStatus when the rules say that the button checks
    // the status, otherwise openRegistration. The other is dropped when the function returns.
    std::function<void()> action = texts.checksStatus ? std::move(checkStatus) : std::move(openRegistration);
    // The lambda owns a copy of the action, since the local is gone by the time of a click. With
    // the card as context the connection ends with the card, and an empty action leaves the button
    // without effect.
    QObject::connect(button, &QPushButton::clicked, card, [action] {
        if (action)
            action();
    });
    column->addWidget(button, 0, Qt::AlignLeft);
    return card;
}

// The three counts are shown as given. The verified flag goes both to the detail line and to the
// seal, so the two agree. The application pointer is passed on to ExporterDashboardRules without
// being read here.
QWidget *warehouseOverviewCard(const QVariantMap *application, int expected, int available, int quarantined, bool verified)
{
    auto *card = new OverviewCardFrame;
    card->setObjectName(QStringLiteral("warehouseOverviewCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#warehouseOverviewCard { background: %white; border: 1px solid %slate200;"
                                       " border-radius: 18px; }")));
    auto *column = Kit::column(card, {18, 18, 18, 18}, 6);
    column->addWidget(Kit::text(QStringLiteral("Exporter Overview"),
                                {12, 700, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body));
    QLabel *organisation =
        Kit::text(ExporterDashboardRules::organisationName(application), {18, 700}, card, Kit::TextLook::body);
    organisation->setObjectName(QStringLiteral("overviewOrganisation"));
    // The column's own margin of 18 and these 84 px end the name 102 px from the card's right
    // edge. The seal begins 76 + 10 = 86 px from it, so 16 px stay free between them.
    organisation->setContentsMargins(0, 0, 84, 0); // clear of the seal
    column->addWidget(organisation);
    QLabel *detail = Kit::text(ExporterDashboardRules::organisationDetail(application, verified),
                               {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
    detail->setObjectName(QStringLiteral("overviewDetail"));
    column->addWidget(detail);
    column->addSpacing(8);
    auto *stats = Kit::row(nullptr, 8);
    stats->addWidget(overviewStat(QStringLiteral("Pending receipts"), expected, QStringLiteral("local_shipping"), false, card), 1);
    stats->addWidget(overviewStat(QStringLiteral("Available lots"), available, QStringLiteral("inventory_box"), false, card), 1);
    // Of the three figures just this one can be highlighted, and zero keeps it green: 0 gives the
    // normal tint, 1 or more the amber one. Equal stretch factors share the width among the three.
    stats->addWidget(overviewStat(QStringLiteral("Quarantined"), quarantined, QStringLiteral("assignment_late"),
                                  quarantined > 0, card),
                     1);
    column->addLayout(stats);
    // Created as a child but not added to the column, so that it can lie over the text. Without a
    // layout it has to be sized here from its sizeHint; its place comes from the card's next
    // resizeEvent.
    card->seal = new ExporterVerificationSeal(verified, card);
    card->seal->resize(card->seal->sizeHint());
    return card;
}

// Both viewAll and onRow have to hold a function, because the click handlers call them without a
// test. Without a consignment number the row is built with an empty subtitle and shows the title
// alone.
QWidget *pendingReviewsList(const QList<QVariantMap> &reviews, std::function<void()> viewAll, RowAction onRow)
{
    if (reviews.isEmpty())
        return dashboardEmptyCard(QStringLiteral("verified_user"), QStringLiteral("No consignments are waiting for your review."));
    QList<QWidget *> rows;
    // Five reviews give rows for the indexes 0 to 2 and then the button "View all 5 pending
    // reviews"; exactly three give three rows and no button.
    for (qsizetype i = 0; i < reviews.size() && i < 3; ++i) {
        // Copied because the click handler below outlives both the loop and the caller's list.
        // QVariantMap shares its data until it is changed, so the copy is cheap.
        const QVariantMap row = reviews.at(i);
        rows.append(dashboardRow(
            textOr(row.value(QStringLiteral("buyer_organization_name")), QStringLiteral("Consignment")),
            textOr(row.value(QStringLiteral("consignment_number")), QString()),
            Kit::iconLabel(QStringLiteral("chevron_right"), 18, QColor::fromRgba(AppTheme::Palette::slate500)),
            [onRow, row] { onRow(row); }));
    }
    if (reviews.size() > 3) {
        QPushButton *all = Kit::textButton(QStringLiteral("View all ") + QString::number(reviews.size()) +
                                           QStringLiteral(" pending reviews"));
        all->setObjectName(QStringLiteral("viewAllPendingReviews"));
        QObject::connect(all, &QPushButton::clicked, all, [viewAll] { viewAll(); });
        rows.append(all);
    }
    return rowColumn(rows);
}

// Restriction changes two things: the message of the empty card, and whether the rows get an
// action. The "Prepare" pill is shown in both cases. Drafts past the fourth are left out without a
// hint that there are more.
QWidget *recentConsignmentsList(const QList<QVariantMap> &drafts, bool restricted, RowAction onRow)
{
    if (drafts.isEmpty())
        return restricted ? dashboardEmptyCard(QStringLiteral("lock_clock"), QStringLiteral("Draft consignments appear after approval"))
                          : dashboardEmptyCard(QStringLiteral("local_shipping"), QStringLiteral("No draft consignments awaiting readiness"));
    QList<QWidget *> rows;
    const QString dot = QStringLiteral(" \u00B7 ");
    for (qsizetype i = 0; i < drafts.size() && i < 4; ++i) {
        const QVariantMap row = drafts.at(i);
        const QString subtitle = textOr(row.value(QStringLiteral("consignment_number")), QStringLiteral("Draft")) + dot
            + textOr(row.value(QStringLiteral("coffee_grade")), QStringLiteral("\u2014")) + dot
            + textOr(row.value(QStringLiteral("contracted_quantity_kg")), QStringLiteral("\u2014")) + QStringLiteral(" kg");
        // Left empty while restricted, which DashboardRow takes as a row without a click and
        // without the pointing hand.
        std::function<void()> action;
        if (!restricted)
            action = [onRow, row] { onRow(row); };
        rows.append(dashboardRow(textOr(row.value(QStringLiteral("buyer_organization_name")), QStringLiteral("Buyer")),
                                 subtitle,
                                 Kit::pill(QStringLiteral("Prepare"), QColor(AppTheme::Palette::indigo700),
                                           QColor(AppTheme::Palette::indigo100)),
                                 action));
    }
    return rowColumn(rows);
}

// Unlike the other two lists, the callback takes no map: every row starts the same action, and the
// caller does not learn which delivery was clicked.
QWidget *recentIncomingList(const QList<QVariantMap> &dispatches, bool restricted, std::function<void()> onRow)
{
    if (dispatches.isEmpty())
        return restricted ? dashboardEmptyCard(QStringLiteral("lock_clock"), QStringLiteral("Incoming deliveries appear after approval"))
                          : dashboardEmptyCard(QStringLiteral("inbox"), QStringLiteral("No mill deliveries awaiting receipt"));
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < dispatches.size() && i < 4; ++i) {
        const QVariantMap row = dispatches.at(i);
        const QString subtitle = textOr(row.value(QStringLiteral("origin_facility_name")), QStringLiteral("Mill"))
            + QStringLiteral(" \u00B7 ") + textOr(row.value(QStringLiteral("expected_weight_kg")), QStringLiteral("\u2014"))
            + QStringLiteral(" kg");
        // An empty action makes the row inert. That happens while restricted, and also when the
        // caller passes an empty onRow.
        std::function<void()> action;
        if (!restricted)
            action = onRow;
        rows.append(
            dashboardRow(textOr(row.value(QStringLiteral("waybill_number")), QStringLiteral("Waybill")), subtitle,
                         Kit::pill(QStringLiteral("Awaiting receipt"), QColor::fromRgba(AppTheme::Palette::amber700),
                                   QColor::fromRgba(AppTheme::Palette::amber100)),
                         action));
    }
    return rowColumn(rows);
}

} // namespace ExporterDashboardCards

ExporterVerificationSeal::ExporterVerificationSeal(bool verified, QWidget *parent) : QWidget(parent), m_verified(verified)
{
    setObjectName(QStringLiteral("exporterVerificationSeal"));
    // Lets clicks pass through to whatever lies beneath the seal, as it covers part of the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ExporterVerificationSeal::text() const
{
    return m_verified ? QStringLiteral("APPROVED") : QStringLiteral("PENDING");
}

double ExporterVerificationSeal::angleRadians() const
{
    // Negative turns anticlockwise on the screen.
    return m_verified ? -0.22 : 0.12;
}

// Draws everything around the origin, which is first moved to the widget's centre, so the
// positions below are offsets from the middle of the seal.
void ExporterVerificationSeal::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour =
        m_verified ? QColor::fromRgba(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber600);
    // The move has to come before the rotation: the seal then turns about its own centre. The
    // other way round the centre itself would swing away from the middle.
    painter.translate(width() / 2.0, height() / 2.0);
    // QPainter::rotate expects degrees: -0.22 rad becomes about -12.6 and 0.12 rad about 6.9.
    painter.rotate(angleRadians() * 180.0 / M_PI);
    // The 3 px leave room for the outline, half of whose 2.5 px width falls outside the radius. At
    // 76 px the radius is 38 - 3 = 35 and the dashed ring inside has 30.
    const qreal radius = qMin(width(), height()) / 2.0 - 3;
    painter.setPen(QPen(colour, 2.5));
    // An alpha of 28 out of 255 is about 11 percent, a faint tint through which the card stays
    // visible.
    painter.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 28));
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.setPen(QPen(colour, 1, Qt::DashLine));
    // The inner ring is an outline alone; with the brush still set it would tint the middle a
    // second time.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), radius - 5, radius - 5);
    // The icon keeps to the upper half and the text to the lower one: at a radius of 35 the icon
    // spans y from -25 to -7, and the text from 0 to 16.
    ShellIcon::paint(painter, QRectF(-9, -radius + 10, 18, 18), m_verified ? QStringLiteral("verified") : QStringLiteral("hourglass"),
                     colour);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(-radius, 0, radius * 2, 16), Qt::AlignCenter, text());
}
