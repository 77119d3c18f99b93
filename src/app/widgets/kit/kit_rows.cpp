/*
 * Builds one line of a details list, a muted label at the left and a bold value at the right, in
 * one of two looks. Both share the row widget and its layout, then differ in widths, text looks
 * and object names.
 */
#include "widgets/kit/kit_rows.h"

#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace Kit {

QWidget *detailRow(const QString &label, const QString &value, QWidget *parent, const QColor &valueColor, DetailLook look)
{
    const QColor muted = QColor::fromRgba(AppTheme::Palette::slate500);
    auto *row = new QWidget(parent);
    auto *layout = Kit::row(row, {0, 2, 0, 2});
    if (look == DetailLook::halves) {
        QLabel *left = text(label, {13, 400, muted}, row, TextLook::bare);
        QLabel *right = text(value, {13, 700, valueColor}, row, TextLook::bare);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->setObjectName(QStringLiteral("detailValue"));
        // Equal stretch gives label and value half the row each, whatever their lengths.
        layout->addWidget(left, 1);
        layout->addWidget(right, 1);
        return row;
    }
    row->setObjectName(QStringLiteral("detailRow"));
    layout->setSpacing(12);
    QLabel *name = text(label, {13, 400, muted}, row, TextLook::bodyLine);
    name->setObjectName(QStringLiteral("detailRowLabel"));
    QLabel *shown = text(value, {13, 700, valueColor}, row, TextLook::body);
    shown->setObjectName(QStringLiteral("detailRowValue"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(name, 0);
    // The label keeps its natural width and the value takes the rest.
    layout->addWidget(shown, 1);
    // The halves look returns earlier, so its rows carry neither these properties nor the name
    // "detailRow".
    row->setProperty("label", label);
    row->setProperty("value", value);
    return row;
}

} // namespace Kit
