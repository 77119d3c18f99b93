/*
 * Builds the badges, cards, rows and spinners that consignment pages are put together from. Most
 * of the functions return a fresh widget with an object name, styled by a sheet whose selector is
 * that same name, so renaming one without the other loses the look. Several are created without a
 * parent and belong to the caller until a layout takes them. failureCard() extends
 * emptyStateCard(), and addLabelledRow() places a labelledRow() in a section. TapCard turns a
 * mouse release or a key press into one signal.
 */
#include "screens/consignments/consignment_widgets.h"

#include "theme/app_theme.h"
#include "theme/palette.h"

#include "screens/exporter/exporter_responsive_layout.h"
#include "services/consignments/consignment_records.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace ConsignmentWidgets {

// fromRgba() keeps the top byte as alpha, which the QColor constructor taking a QRgb would ignore.
QColor colourOf(unsigned argb)
{
    return QColor::fromRgba(argb);
}

// The opacity given replaces the colour's own alpha, which is not read. Red 10, green 20, blue 30
// at 0.12 gives "rgba(10, 20, 30, 0.12)".
QString cssAlpha(const QColor &colour, double opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(opacity);
}

QFrame *statusBadge(const QString &status, QWidget *parent)
{
    const ConsignmentStatus::Badge badge = ConsignmentStatus::badgeOf(status);
    const QColor colour = colourOf(badge.colour);
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("consignmentStatusBadge"));
    pill->setProperty("status", status);
    pill->setProperty("label", badge.label);
    pill->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the border and fill on the pill itself; a bare rule would also reach
    // the labels inside it.
    pill->setStyleSheet(QStringLiteral("QFrame#consignmentStatusBadge { background: %1; border: 1px solid %2;"
                                       " border-radius: 11px; }")
                            .arg(cssAlpha(colour, 0.12), cssAlpha(colour, 0.35)));
    // Maximum stops the pill from growing past its size hint when the layout around it has width
    // to spare.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = Kit::row(pill, {8, 3, 10, 3}, 4);
    row->addWidget(Kit::iconLabel(badge.icon, 12, colour, pill));
    QLabel *label = Kit::text(badge.label, {11, 700, colour}, pill, Kit::TextLook::bodyLine);
    label->setObjectName(QStringLiteral("consignmentStatusLabel"));
    // Appended to the sheet the label already has, so whatever Kit::text() put there stays in
    // force.
    label->setStyleSheet(label->styleSheet() + QStringLiteral(" background: transparent; border: none;"));
    row->addWidget(label);
    return pill;
}

QFrame *emptyStateCard(const QString &objectName, const QString &icon, const QString &title, const QString &message,
                       const QString &actionLabel, std::function<void()> action)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 10, QMargins(24, 28, 24, 28));
    card->setObjectName(objectName);
    QVBoxLayout *column = Kit::columnOf(card);
    column->addWidget(Kit::iconLabel(icon, 40, QColor::fromRgba(AppTheme::Palette::slate500), card), 0,
                      Qt::AlignHCenter);
    // An empty title adds no heading, so the message follows the icon directly and no blank line
    // is left.
    if (!title.isEmpty()) {
        QLabel *heading = Kit::text(title, {17, 700}, card, Kit::TextLook::body);
        heading->setObjectName(objectName + QStringLiteral("Title"));
        heading->setAlignment(Qt::AlignHCenter);
        column->addWidget(heading);
    }
    QLabel *body =
        Kit::text(message, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body);
    body->setObjectName(objectName + QStringLiteral("Message"));
    body->setAlignment(Qt::AlignHCenter);
    column->addWidget(body);
    // An empty std::function throws when called, so a label without an action gets no button.
    if (!actionLabel.isEmpty() && action) {
        QPushButton *button = Kit::primaryButton(actionLabel, card);
        button->setObjectName(objectName + QStringLiteral("Action"));
        button->setIcon(ShellIcon::icon(QStringLiteral("add"), 16, Qt::white));
        // The card is the connection's context, so the action can no longer run once the card is
        // destroyed.
        QObject::connect(button, &QPushButton::clicked, card, std::move(action));
        column->addSpacing(6);
        column->addWidget(button);
    }
    return card;
}

QFrame *failureCard(const QString &objectName, const QString &icon, const QString &title, const QString &message,
                    const QString &retryName, std::function<void()> onRetry)
{
    // No action label is passed, so the card comes back without a primary button and Retry is the
    // one button on it.
    QFrame *card = emptyStateCard(objectName, icon, title, message);
    QPushButton *retry = Kit::secondaryButton(QStringLiteral("Retry"), card);
    retry->setObjectName(retryName);
    QObject::connect(retry, &QPushButton::clicked, card, std::move(onRetry));
    Kit::columnOf(card)->addWidget(retry, 0, Qt::AlignHCenter);
    return card;
}

QFrame *actionPill(const QString &label, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("consignmentActionPill"));
    pill->setProperty("label", label);
    pill->setAttribute(Qt::WA_StyledBackground, true);
    pill->setStyleSheet(QStringLiteral("QFrame#consignmentActionPill { background: %1; border-radius: 12px; }")
                            .arg(QColor::fromRgba(AppTheme::Palette::green100).name(QColor::HexArgb)));
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = Kit::row(pill, {10, 4, 8, 4}, 4);
    QLabel *text =
        Kit::text(label, {12, 700, QColor::fromRgba(AppTheme::Palette::green700)}, pill, Kit::TextLook::bodyLine);
    text->setObjectName(QStringLiteral("consignmentActionLabel"));
    row->addWidget(text);
    row->addWidget(
        Kit::iconLabel(QStringLiteral("arrow_forward"), 14, QColor::fromRgba(AppTheme::Palette::green700), pill));
    return pill;
}

QWidget *labelledRow(const QString &label, const QString &value, int labelWidth, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("consignmentInfoRow"));
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *layout = Kit::row(row, {0, 2, 0, 2}, 10);
    QLabel *name =
        Kit::text(label, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, row, Kit::TextLook::bodyLine);
    name->setFixedWidth(labelWidth);
    // Aligned to the top so the label stays level with the first line of a value that is taller
    // than it.
    layout->addWidget(name, 0, Qt::AlignTop);
    QLabel *shown = Kit::text(value, {13, 700}, row, Kit::TextLook::body);
    shown->setObjectName(QStringLiteral("consignmentInfoValue"));
    layout->addWidget(shown, 1);
    return row;
}

TapCard::TapCard(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Strong focus accepts both Tab and click. Without a focus policy the card would never receive
    // the keys handled in keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
}

void TapCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The position is relative to the card, as rect() is, so pressing, dragging off the card and
    // letting go does not count as a tap. Emitting comes last, and nothing here touches the card
    // after the slots have run.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void TapCard::keyPressEvent(QKeyEvent *event)
{
    // Key_Return is the main key and Key_Enter the keypad's. Returning without the base handler
    // leaves the event accepted, so a parent does not react to the same press.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT tapped();
        return;
    }
    // The base handler ignores keys it has no use for, which lets them travel on to the parent.
    QFrame::keyPressEvent(event);
}

QWidget *sectionColumn(const QList<QWidget *> &sections, int spacing)
{
    auto *column = new QWidget;
    auto *layout = Kit::column(column, {0, 0, 0, 0}, spacing);
    for (QWidget *section : sections)
        layout->addWidget(section);
    return column;
}

QFrame *tintedFrame(const QString &name, const QColor &colour, double fillOpacity, int radius)
{
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // The first arg() fills three markers in one pass and the second fills the radius: radius 16
    // ends as "border-radius: 16px".
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(name, cssAlpha(colour, fillOpacity), cssAlpha(colour, 0.35))
                             .arg(radius));
    return frame;
}

QFrame *sectionCard(const QString &name, const QString &title, const QString &subtitle)
{
    QFrame *card = Kit::sectionCard(title, subtitle, nullptr, QStringLiteral("exporterCard"));
    card->setObjectName(name);
    return card;
}

void addLabelledRow(QWidget *section, const QString &label, const QString &value, int labelWidth)
{
    Kit::columnOf(section)->addWidget(labelledRow(label, value, labelWidth, section));
}

QWidget *summaryStat(const QString &label, int value, const QString &icon, const QColor &accent, bool highlight,
                         const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setProperty("value", value);
    box->setProperty("highlighted", highlight);
    auto *row = Kit::row(box, {0, 0, 0, 0}, 8);
    const QColor tint = highlight ? accent : QColor::fromRgba(AppTheme::Palette::slate500);
    row->addWidget(Kit::iconLabel(icon, 18, tint, box), 0, Qt::AlignVCenter);
    auto *column = Kit::column(nullptr, 0);
    // The number is text, so a highlighted one goes through readableOn() against white, while the
    // icon keeps the plain accent.
    column->addWidget(Kit::text(
        QString::number(value),
        {18, 700, highlight ? AppTheme::readableOn(accent, Qt::white) : QColor::fromRgba(AppTheme::Palette::slate900)},
        box, Kit::TextLook::bodyLine));
    column->addWidget(
        Kit::text(label, {11, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, box, Kit::TextLook::bodyLine));
    row->addLayout(column, 1);
    return box;
}

QFrame *summaryDivider()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("summaryDivider"));
    line->setFixedWidth(1);
    line->setMinimumHeight(32);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200;")));
    return line;
}

QWidget *loadingBox(const QString &objectName)
{
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *column = Kit::column(box, {0, 64, 0, 64});
    column->addWidget(new Kit::Spinner(QStringLiteral("exporterSpinner"), 32, box), 0, Qt::AlignHCenter);
    return box;
}

Kit::Spinner *savingSpinner(QPushButton *button, const QString &objectName)
{
    auto *inside = Kit::row(button, {0, 0, 0, 0});
    inside->addStretch(1);
    auto *spinner =
        new Kit::Spinner(QStringLiteral("exporterSpinner"), 16, button, QColor::fromRgba(AppTheme::Palette::slate600));
    spinner->setObjectName(objectName);
    spinner->hide();
    inside->addWidget(spinner, 0, Qt::AlignVCenter);
    // Spinner and gap are centred as one block of 16 + 96 = 112 px, which puts the spinner's
    // middle 48 px left of the button's middle (56 - 8). A much longer caption would need a wider
    // gap.
    inside->addSpacing(96);
    inside->addStretch(1);
    return spinner;
}

void setBodyKeeping(ExporterListView *list, QWidget *kept, const QList<QWidget *> &body)
{
    // Take the kept view out before the rest of the body is replaced.
    list->columnLayout()->removeWidget(kept);
    // Leaving a layout does not change a widget's parent, so without hiding it the view would stay
    // painted at its old place.
    kept->hide();
    list->setChildren(body);
    // Decided after the new body is in place, so the view reappears within it, or stays hidden
    // when this body leaves it out.
    kept->setVisible(body.contains(kept));
}

} // namespace ConsignmentWidgets
