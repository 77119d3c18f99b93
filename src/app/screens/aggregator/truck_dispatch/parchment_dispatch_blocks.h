/*
 * Inline builders that return styled Qt widgets or fill a layout, together with the step titles
 * and the conversion of a picked destination row into a Choice. They keep nothing between calls
 * apart from the constant title list. Callers pass the parent that will own the widgets and place
 * the results themselves, except for millSummaryRow, which appends its row to the given column.
 */
#pragma once

// The labels, pills, scroll areas and summary rows the parchment dispatch wizard is built with.

#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"

#include "screens/aggregator/lots/lot_form_widgets.h"
#include "theme/palette.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/truck_dispatch/mill_dispatch_waybill_sheet.h"
#include "screens/aggregator/truck_dispatch/parchment_lot_list.h"
#include "screens/aggregator/truck_dispatch/truck_dispatch_blocks.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit.h"
#include "widgets/line_icons.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace ParchmentDispatchBlocks {

using ParchmentDispatch::Choice;

inline constexpr QRgb kMillTeal = AppTheme::Palette::teal700;
// The position in the list is the wizard's step number, 0 to 2, and render() indexes it with
// m_step. A new step therefore needs its title at the matching place.
inline const QStringList &millTitles()
{
    static const QStringList list{QStringLiteral("Mill Dispatch"), QStringLiteral("Destinations"),
                              QStringLiteral("Transport & waybill")};
    return list;
}

inline QScrollArea *millScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = Kit::scrollArea(parent, {}, Kit::Scrolling::vertical);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Lets the page background show through behind the content.
    scroll->viewport()->setAutoFillBackground(false);
    content->setParent(scroll);
    // The scroll area takes ownership of the content here, so the caller must not delete it or
    // give it to another parent afterwards.
    scroll->setWidget(content);
    return scroll;
}

inline QLabel *millPill(QWidget *parent, const char *name)
{
    // Created without text; the caller sets it when the figure is known.
    QLabel *pill = dispatchLabel(QString(), name, 12, 700, kMillTeal, parent);
    pill->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %teal100; color: %teal700; border-radius: 12px; padding: 4px 10px;")));
    return pill;
}

// A summary row: the label on the left, the value on the right.
inline void millSummaryRow(QVBoxLayout *column, const QString &label, const QString &value, QWidget *parent)
{
    // The layout has no parent until addLayout below hands it to the column. The labels belong to
    // the parent widget, not to the layout.
    auto *row = new QHBoxLayout;
    row->addWidget(dispatchLabel(label, "millSummaryLabel", 13, 500, AppTheme::Palette::slate500, parent));
    row->addStretch(1);
    QLabel *shown = dispatchLabel(value, "millSummaryValue", 13, 700, AppTheme::Palette::slate900, parent);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(shown);
    column->addLayout(row);
}

// The destination field's choice from a picked row.
inline Choice millChoiceOf(const DispatchDestinationRecord &row)
{
    // Both parts are read as optionals, so the Choice can carry an absent id or name as absent.
    return {DispatchFields::optionalText(row, QStringLiteral("facility_id")),
            DispatchFields::optionalText(row, QStringLiteral("facility_name"))};
}

} // namespace ParchmentDispatchBlocks
