/*
 * Lets the user search for a destination facility and pick one from a list of tiles. Typed text
 * goes to a DestinationSearchRunner, whose start and finish signals both lead to render(), which
 * redraws the sheet from the runner's loading flag, error and rows; the sheet keeps no results of
 * its own. Clicking a tile passes its record on through destinationChosen. The first show starts a
 * search by itself, and keepHeight() stops the list from shrinking between searches.
 */
#include "widgets/dispatch_destination_picker_sheet.h"

#include "services/app_state.h"
#include "services/dispatch/destination_search_runner.h"
#include "widgets/busy_indicator.h"
#include "widgets/destination_result_tile.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/line_icons.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpacerItem>

namespace {

QLabel *sheetLabel(const QString &text, const char *name, int pixelSize, const char *colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
    return label;
}

} // namespace

DispatchDestinationPickerSheet::DispatchDestinationPickerSheet(AppState &state, QString title, QString hint,
                                                               std::optional<QString> excludedFacilityId,
                                                               QStringList allowedFacilityTypes, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_runner(new DestinationSearchRunner(state, kSearchLimit, std::chrono::milliseconds(kDebounceMs), this))
{
    setObjectName(QStringLiteral("dispatchDestinationPickerSheet"));
    // Set before any search can start, so the first results already respect the excluded facility
    // and the allowed types.
    m_runner->setFilter(std::move(excludedFacilityId), std::move(allowedFacilityTypes));
    connect(m_runner, &DestinationSearchRunner::searchStarted, this, [this] { render(); });
    // The signal follows render(), so a listener finds the tiles already matching the new results.
    connect(m_runner, &DestinationSearchRunner::searchFinished, this, [this] {
        render();
        Q_EMIT searchFinished();
    });

    auto *column = Kit::column(this, {20, 0, 20, 20}, 10);
    auto *row = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("destinationPickerSearch"));
    m_search->setPlaceholderText(hint);
    m_search->setMinimumHeight(44);
    m_search->addAction(LineIcons::search(18, QColor(0x64, 0x74, 0x8B)), QLineEdit::LeadingPosition);
    // Typing only schedules a search; the runner was given kDebounceMs as its delay, unlike the
    // direct searchNow() on first show.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_runner->scheduleSearch(text); });
    row->addWidget(m_search, 1);
    m_busy = new BusyIndicator(18, this);
    m_busy->setObjectName(QStringLiteral("destinationPickerBusy"));
    row->addWidget(m_busy);
    column->addLayout(row);
    m_error = sheetLabel(QString(), "destinationPickerError", 12, "#DC2626", this);
    column->addWidget(m_error);

    auto *scroll = Kit::scrollArea(this, {}, Kit::Scrolling::vertical);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QWidget#destinationPickerResults { background: transparent; }"));
    list->setObjectName(QStringLiteral("destinationPickerResults"));
    auto *listColumn = new QVBoxLayout(list);
    m_listColumn = listColumn;
    listColumn->setContentsMargins(0, 0, 4, 0);
    listColumn->setSpacing(6);
    m_empty = sheetLabel(QString(), "destinationPickerEmpty", 13, "#64748B", list);
    m_empty->setAlignment(Qt::AlignCenter);
    listColumn->addWidget(m_empty);
    // The tiles have a layout of their own, so render() can clear them without touching the empty
    // text above or the spacer below.
    m_tileColumn = Kit::column(nullptr, 6);
    listColumn->addLayout(m_tileColumn);
    // The layout owns this spacer once it is added; m_floor is kept only so that keepHeight() can
    // resize it.
    m_floor = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    listColumn->addItem(m_floor);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // Has to come last, since render() uses the widgets and layouts created above.
    render();
}

// Refers to the runner's own list, so take a copy if the rows must outlast the next search.
const QList<DispatchDestinationRecord> &DispatchDestinationPickerSheet::results() const
{
    return m_runner->results();
}

// Qt sends a show event each time the sheet is shown again; the flag limits the focus change and
// the automatic search to the first.
void DispatchDestinationPickerSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    m_search->setFocus();
    // Queued, so the search starts after the show event has been handled, with the text the field
    // holds by then. The call is dropped if the sheet is destroyed first.
    QMetaObject::invokeMethod(this, [this] { m_runner->searchNow(m_search->text()); }, Qt::QueuedConnection);
}

void DispatchDestinationPickerSheet::render()
{
    const bool loading = m_runner->isLoading();
    const std::optional<QString> &error = m_runner->errorText();
    m_busy->setVisible(loading);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const QList<DispatchDestinationRecord> &rows = m_runner->results();
    // The tiles are rebuilt from scratch on each call instead of being matched with the new rows.
    Kit::clearLayoutItems(m_tileColumn);
    // The chosen facility stays listed here: the sheet knows no selection.
    for (const DispatchDestinationRecord &row : rows) {
        // The nested layout reports the list widget as its parent. The tile needs that parent from
        // the start, because show() on a widget without one would open a separate window.
        auto *tile = new DestinationResultTile(row, m_tileColumn->parentWidget());
        connect(tile, &DestinationResultTile::chosen, this, &DispatchDestinationPickerSheet::destinationChosen);
        m_tileColumn->addWidget(tile);
        tile->show(); // now, not on the layout's posted show: the rows and the tiles agree
    }
    // The text stays hidden during loading, so "no match" does not appear before the answer is in.
    // After a failure without rows, this general line shows in the list while the error's own text
    // stands under the search field.
    const bool empty = rows.isEmpty() && !loading;
    m_empty->setText(error ? QStringLiteral("Could not load facilities.") : QStringLiteral("No facilities match your search."));
    m_empty->setVisible(empty);
    keepHeight();
}

// Remembers the tallest content so far and fills the difference with the spacer. If the tallest
// was 300 and the results now need 180, the spacer gets 120; if they need 340, that becomes the
// new tallest and the spacer gets 0. The height never goes down while the sheet exists.
void DispatchDestinationPickerSheet::keepHeight()
{
    QWidget *list = m_listColumn->parentWidget();
    // Before the list has a width, 440 is assumed so that wrapped text can still be measured.
    const int width = list->width() > 0 ? list->width() : 440;
    // The results' own height, without the floor under them.
    m_floor->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // Layouts cache their sizes and do not notice changeSize(), so this is needed before
    // measuring, and again after the final change below.
    m_listColumn->invalidate();
    // Wrapped labels take more lines in a narrow list, so the height is asked for at the actual
    // width whenever the layout supports it.
    const int shown = m_listColumn->hasHeightForWidth() ? m_listColumn->totalHeightForWidth(width)
                                                        : m_listColumn->totalSizeHint().height();
    m_tallest = qMax(m_tallest, shown);
    m_floor->changeSize(0, m_tallest - shown, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_listColumn->invalidate();
}
