/*
 * Builds the headings of lot cards: a title beside a grade chip, with an optional subtitle
 * beneath. Both header classes take their texts from ExporterLotDisplay and the grade from the
 * record's "coffee_grade" value, then hand them to one shared row builder. The widgets read their
 * record during construction and keep no copy, so a changed record needs a new header.
 */
#include "widgets/exporter/exporter_lot_headers.h"

#include "services/exporter/exporter_values.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit.h"

#include <QtWidgets/QBoxLayout>

ExporterGradeChip::ExporterGradeChip(const QVariant &grade, QWidget *parent) : QLabel(textFor(grade), parent)
{
    setObjectName(QStringLiteral("exporterGradeChip"));
    QFont chipFont = font();
    chipFont.setPixelSize(11);
    chipFont.setBold(true);
    setFont(chipFont);
    // Plain text keeps markup characters in a grade from being interpreted as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    // The chip may shrink but never grows past its size hint, so spare width in a row does not
    // stretch the pill.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The padding style is worked out from the same font the label was given; change the two
    // together.
    setStyleSheet(QStringLiteral("color: #166534; background: #DCFCE7; ") + AppTheme::Pill::label(chipFont, 2, 10));
}

// Static, because the constructor calls it before the QLabel base exists. A grade of blanks trims
// to nothing and so also shows the dash.
QString ExporterGradeChip::textFor(const QVariant &grade)
{
    const QString text = ExporterValues::plainText(grade).trimmed();
    return text.isEmpty() ? QStringLiteral("\u2014") : text;
}

namespace {

// The title has the stretch and takes the width the chip leaves. Top alignment keeps the chip
// level with the first line when the title wraps.
QWidget *lotTitleRow(const QString &title, int pixelSize, const QVariant &grade, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = Kit::row(row, {0, 0, 0, 0}, 8);
    QLabel *label = Kit::text(title, {pixelSize, 700}, row, Kit::TextLook::body);
    label->setObjectName(QStringLiteral("lotHeaderTitle"));
    layout->addWidget(label, 1);
    layout->addWidget(new ExporterGradeChip(grade, row), 0, Qt::AlignTop);
    return row;
}

} // namespace

ExporterInventoryLotHeader::ExporterInventoryLotHeader(const ExporterInventoryLineRecord &line, bool compact,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("exporterInventoryLotHeader"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 3);
    column->addWidget(lotTitleRow(ExporterLotDisplay::inventoryPrimaryTitle(line), compact ? 14 : 16,
                                  line.value(QStringLiteral("coffee_grade")), this));
    if (!compact) {
        QLabel *subtitle =
            Kit::text(ExporterLotDisplay::inventorySubtitle(line),
                      {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body);
        subtitle->setObjectName(QStringLiteral("lotHeaderSubtitle"));
        column->addWidget(subtitle);
    }
}

ExporterStagingLotHeader::ExporterStagingLotHeader(const ExporterStagingLotRecord &lot, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("exporterStagingLotHeader"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 3);
    column->addWidget(lotTitleRow(ExporterLotDisplay::stagingPrimaryTitle(lot), 16, lot.value(QStringLiteral("coffee_grade")),
                                  this));
    const QString subtitle = ExporterLotDisplay::stagingSubtitle(lot);
    // An empty label would still claim the column's 3 px spacing, so none is added.
    if (!subtitle.isEmpty()) {
        QLabel *line =
            Kit::text(subtitle, {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body);
        line->setObjectName(QStringLiteral("lotHeaderSubtitle"));
        column->addWidget(line);
    }
}
