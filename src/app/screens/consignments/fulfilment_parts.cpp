/*
 * Builds the stepper, the label-and-value rows and the texts that the fulfilment page is put
 * together from. Nothing here keeps state: each function derives its widget or text from its
 * arguments alone. journeyStepper() joins step nodes and connectors, and a single "reached" flag
 * per part decides its colours and is also set on it as a property. The format functions turn
 * stored values into text and decide whether there is anything to show.
 */
#include "screens/consignments/fulfilment_parts.h"

#include "l10n/shown_dates.h"
#include "screens/consignments/consignment_widgets.h"
#include "services/exporter/exporter_values.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace {

const QString kFulfilmentDash = QStringLiteral("\u2014");

// A reached step swaps its own icon for a check mark and gets a thicker border and a bold caption,
// so the state doesn't hang on colour alone. The node has no parent; the layout it is added to
// gives it one.
QWidget *fulfilmentStepNode(const QString &name, const QString &label, const QString &icon, bool reached)
{
    using ConsignmentWidgets::colourOf;
    auto *node = new QWidget;
    node->setObjectName(name);
    node->setProperty("reached", reached);
    auto *column = Kit::column(node, {0, 0, 0, 0}, 6);
    auto *circle = new QLabel(node);
    circle->setObjectName(QStringLiteral("stepCircle"));
    circle->setFixedSize(36, 36);
    circle->setAlignment(Qt::AlignCenter);
    const QColor tint = colourOf(reached ? FulfilmentParts::kReachedGreen : FulfilmentParts::kOpenGrey);
    circle->setPixmap(ShellIcon::pixmap(reached ? QStringLiteral("check") : icon, 18, tint));
    // The radius of 18 is half the fixed size of 36, which makes the label a circle. Change them
    // together.
    circle->setStyleSheet(
        QStringLiteral("QLabel#stepCircle { background: %1; border: %2 solid %3; border-radius: 18px; }")
            .arg(reached ? AppTheme::sheet(QStringLiteral("%green50")) : AppTheme::sheet(QStringLiteral("%white")),
                 reached ? QStringLiteral("2px") : QStringLiteral("1.5px"), tint.name(QColor::HexArgb)));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    QLabel *caption = Kit::text(
        label,
        {12, reached ? 700 : 400,
         reached ? QColor::fromRgba(AppTheme::Palette::slate900) : QColor::fromRgba(AppTheme::Palette::slate500)},
        node, Kit::TextLook::bodyLine);
    caption->setObjectName(QStringLiteral("stepLabel"));
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    return node;
}

QWidget *fulfilmentStepConnector(const QString &name, bool reached)
{
    auto *holder = new QWidget;
    // The top margin puts the line level with the middle of the circles: 17 px plus half of the 2
    // px line is 18, half of the 36 px circle. The stretch below keeps the line up there when the
    // captions make the row taller.
    auto *column = Kit::column(holder, {4, 17, 4, 0});
    auto *line = new QFrame(holder);
    line->setObjectName(name);
    line->setProperty("reached", reached);
    line->setFixedHeight(2);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;")
            .arg(ConsignmentWidgets::colourOf(reached ? FulfilmentParts::kReachedLine : FulfilmentParts::kOpenLine)
                     .name(QColor::HexArgb)));
    column->addWidget(line);
    column->addStretch(1);
    return holder;
}

} // namespace

namespace FulfilmentParts {

QWidget *reviewRow(const QString &label, const QString &value, const QString &icon, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("fulfilmentReviewRow"));
    auto *line = Kit::row(row, {0, 2, 0, 2}, 8);
    if (!icon.isEmpty())
        line->addWidget(Kit::iconLabel(icon, 16, QColor::fromRgba(AppTheme::Palette::slate500), row), 0, Qt::AlignTop);
    QLabel *name = Kit::text(label, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, row, Kit::TextLook::body);
    // Both widths start the value at the same place: a 16 px icon, 8 px of spacing and a 72 px
    // label add up to the 96 px used without an icon.
    name->setFixedWidth(icon.isEmpty() ? 96 : 72);
    line->addWidget(name, 0, Qt::AlignTop);
    QLabel *text = Kit::text(value, {13, 700}, row, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("reviewRowValue"));
    text->setProperty("rowLabel", label);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(text, 1);
    return row;
}

QFrame *journeyStepper(bool shipped, bool delivered)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 0, QMargins(16, 16, 16, 14));
    card->setObjectName(QStringLiteral("journeyStepper"));
    auto *row = Kit::row(nullptr, 0);
    // Delivered implies shipped, so (false, true) marks the middle step as reached too and the
    // line has no gap.
    const bool shippedReached = shipped || delivered;
    row->addWidget(fulfilmentStepNode(QStringLiteral("stepApproved"), QStringLiteral("Approved"), QStringLiteral("north_east"), true));
    // Connectors get the stretch and nodes none, so extra width lengthens the lines and leaves the
    // steps at their own size.
    row->addWidget(fulfilmentStepConnector(QStringLiteral("connectorShipped"), shippedReached), 1);
    row->addWidget(fulfilmentStepNode(QStringLiteral("stepShipped"), QStringLiteral("Shipped"), QStringLiteral("sailing"),
                                      shippedReached));
    row->addWidget(fulfilmentStepConnector(QStringLiteral("connectorDelivered"), delivered), 1);
    row->addWidget(fulfilmentStepNode(QStringLiteral("stepDelivered"), QStringLiteral("Delivered"), QStringLiteral("flag"),
                                      delivered));
    Kit::columnOf(card)->addLayout(row);
    return card;
}

} // namespace FulfilmentParts

namespace FulfilmentFormat {

QString timestamp(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return kFulfilmentDash;
    // Local time as "05/03/2026 14:07"; a text that is no time is shown as it was stored.
    const QString text = ExporterValues::plainText(value);
    // Tested before formatting, so a text such as "next week" comes back as it is and doesn't
    // become an empty or wrong date.
    if (!L10n::readStoredTime(QVariant(text)))
        return text;
    return L10n::storedDateTime(QVariant(text), QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString deliveryMethodLabel(const QString &method)
{
    if (method == QLatin1String("buyer_confirmed"))
        return QStringLiteral("Buyer confirmed");
    if (method == QLatin1String("signed_proof"))
        return QStringLiteral("Signed proof uploaded");
    // replace() changes the string in place, so it works on a copy of the const argument. A method
    // "courier_receipt" reads "courier receipt".
    return QString(method).replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool hasLogistics(const QVariantMap &consignment)
{
    // These keys are the ones for which DeliveredView adds rows to its logistics card. Keep both
    // lists alike: a key named only here could bring up a card without rows, and one named only
    // there would not bring up the card by itself.
    for (const char *key : {"container_number", "seal_number", "carrier_name", "destination_port",
                            "customs_clearance_reference", "manager_reviewed_at"}) {
        const QVariant value = consignment.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull())
            return true;
    }
    return false;
}

} // namespace FulfilmentFormat
