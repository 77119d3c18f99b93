/*
 * Supplies the shared building blocks of list screens: labels, header cards, figure tiles, scroll
 * areas, column grids, empty states and a query filter. The builders set object names and styles
 * and hand inner widgets back through out-pointers, so a screen can fill or update them later. A
 * grid is built by calling openColumns(), adding cards to the stacks and then calling
 * closeColumns(). For searching, followQuery() keeps the screen's query string current, and
 * RecordQueryFilterModel refilters when it is given a new one.
 */
#include "widgets/processing/processing_list_states.h"

#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_search_field.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace ProcessingListStates {

// Makes a label that does not wrap. Plain text keeps markup in a record's values from being
// interpreted.
QLabel *lineLabel(const QString &text, const QString &objectName, int px, int weight, const char *colour,
                  QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(colour)));
    return label;
}

// The wrapping variant of lineLabel(), for sentences that may need more than one line.
QLabel *label(const QString &text, const QString &objectName, int px, int weight, const char *colour, QWidget *parent)
{
    QLabel *label = lineLabel(text, objectName, px, weight, colour, parent);
    label->setWordWrap(true);
    return label;
}

QWidget *statePage(const StatePage &spec, QLabel **title, QPushButton **button, QWidget *parent)
{
    QWidget *page = buildEmptyStatePage({spec.icon, spec.title, spec.line, spec.buttonText, {}}, spec.prefix, parent,
                                        title, button);
    page->setObjectName(spec.objectName);
    // The button is renamed from the prefix: "lots" gives "lotsClearSearch". A caller that passes
    // no `button` leaves the name as the page builder set it.
    if (button)
        (*button)->setObjectName(spec.prefix + QStringLiteral("ClearSearch"));
    return page;
}

PageStateStack *loadPages(const QString &objectName, const QString &prefix, int errorMargin, QWidget *parent)
{
    auto *pages = new PageStateStack(prefix, parent);
    pages->setObjectName(objectName);
    pages->failureColumn()->setContentsMargins(errorMargin, errorMargin, errorMargin, errorMargin);
    return pages;
}

QScrollArea *verticalScroll(const QString &objectName, QWidget *parent)
{
    auto *scroll = Kit::scrollArea(parent, objectName, Kit::Scrolling::vertical);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport paints its own background apart from the scroll area's style, so it is switched
    // off too and the page shows through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// The scroll area is returned without a widget in it; the caller sets the content.
QScrollArea *addContentScroll(PageStateStack *pages, const QString &objectName)
{
    QScrollArea *scroll = verticalScroll(objectName, pages);
    pages->setContent(scroll);
    return scroll;
}

QToolButton *refreshButton(const QString &objectName, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setIcon(AppIcon::icon(QStringLiteral("refresh"), 22, QColor(0x1E, 0x29, 0x3B)));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// `column` must not be null: it receives the layout the caller fills. The object name also goes
// into the style's selector, which confines the border to this frame and keeps it off the labels
// inside.
QWidget *headerCard(const QString &objectName, QWidget *parent, QVBoxLayout **column)
{
    auto *header = Kit::styledFrame(parent, objectName, QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E2E8F0;"
                                         " border-radius: 18px; }")
                              .arg(objectName));
    *column = new QVBoxLayout(header);
    (*column)->setContentsMargins(18, 14, 18, 16);
    (*column)->setSpacing(12);
    return header;
}

// Lays out an optional badge, the title over its subtitle, and the refresh button in one row.
// `column` is required and is left open for more rows, while `refresh` may be null.
QFrame *titledHeader(const TitledHeader &spec, QWidget *parent, QVBoxLayout **column, QToolButton **refresh)
{
    auto *header = Kit::styledFrame(parent, spec.objectName, QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E2E8F0;"
                                         " border-radius: 18px; }")
                              .arg(spec.objectName));
    *column = new QVBoxLayout(header);
    (*column)->setContentsMargins(20, 16, 20, 18);
    (*column)->setSpacing(14);
    auto *top = Kit::row(nullptr, 12);
    if (spec.badge) {
        // The badge comes from the caller and is owned by the header from here on.
        spec.badge->setParent(header);
        top->addWidget(spec.badge);
    }
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(lineLabel(spec.title, spec.titleName, 18, 700, "#0F172A", header));
    titles->addWidget(label(spec.subtitle, spec.subtitleName, 13, 400, "#64748B", header));
    // The titles take all spare width, which pushes the refresh button to the right edge.
    top->addLayout(titles, 1);
    QToolButton *button = refreshButton(spec.refreshName, spec.refreshTip, header);
    top->addWidget(button, 0, Qt::AlignTop);
    (*column)->addLayout(top);
    if (refresh)
        *refresh = button;
    return header;
}

// The two out-pointers are optional and let a caller change the figure and caption later without
// rebuilding the tile. The label is shown in capitals, so "Net loss" becomes "NET LOSS".
QFrame *figureTile(const QString &objectName, const QString &prefix, const QString &labelText, const QString &value,
                   const QString &caption, QWidget *parent, QLabel **valueLabel, QLabel **captionLabel)
{
    auto *box = Kit::styledFrame(parent, objectName, QStringLiteral("QFrame#%1 { background: #F8FAFC; border: 1px solid #F1F5F9;"
                                      " border-radius: 14px; }")
                           .arg(objectName));
    auto *column = Kit::column(box, {14, 12, 14, 12}, 4);
    column->addWidget(lineLabel(labelText.toUpper(), prefix + QStringLiteral("TileLabel"), 11, 700, "#64748B", box));
    QLabel *valueText = lineLabel(value, prefix + QStringLiteral("TileValue"), 22, 800, "#0F172A", box);
    column->addWidget(valueText);
    QLabel *captionText = lineLabel(caption, prefix + QStringLiteral("TileCaption"), 12, 400, "#64748B", box);
    column->addWidget(captionText);
    if (valueLabel)
        *valueLabel = valueText;
    if (captionLabel)
        *captionLabel = captionText;
    return box;
}

QWidget *centredContent(const QString &objectName, int maxWidth, QWidget *parent, QWidget **column)
{
    auto *outer = new QWidget(parent);
    outer->setObjectName(objectName);
    auto *centre = Kit::row(outer, {0, 0, 0, 0});
    auto *content = new QWidget(outer);
    content->setMaximumWidth(maxWidth);
    // The content takes the full width up to its maximum and is centred beyond it: with a maximum
    // of 1100 px in 1400 px, 150 px stay free on each side.
    centre->addWidget(content, 1);
    *column = content;
    return outer;
}

// Clears the row first, so it can be called again when the column count changes. A count of zero
// or less still gives one column, and the equal stretch keeps the columns the same width.
QList<QVBoxLayout *> openColumns(QHBoxLayout *row, int count, int spacing)
{
    Kit::clearLayout(row);
    QList<QVBoxLayout *> columns;
    for (int c = 0; c < qMax(1, count); ++c) {
        auto *stack = Kit::column(nullptr, spacing);
        row->addLayout(stack, 1);
        columns.append(stack);
    }
    return columns;
}

// Call this after the cards are added: the stretch takes the spare height below them, so a short
// column stays at the top. A card added later would land under the stretch.
void closeColumns(const QList<QVBoxLayout *> &columns)
{
    for (QVBoxLayout *stack : columns)
        stack->addStretch(1);
}

QHBoxLayout *addColumnRow(QVBoxLayout *column, const QString &objectName, QWidget *parent, QPointer<QWidget> &grid)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    auto *row = Kit::row(box, {0, 0, 0, 0}, 16);
    column->addWidget(box);
    // `grid` is a QPointer, so it turns null by itself when the box is deleted.
    grid = box;
    return row;
}

void followQuery(ProcessingSearchField *field, const QString &objectName, QString &query, QObject *context,
                 std::function<void()> changed)
{
    field->setObjectName(objectName);
    // The text is set before the connection is made, so restoring an earlier query does not call
    // `changed`.
    field->setText(query);
    QObject::connect(field, &ProcessingSearchField::queryChanged, context,
                     [&query, changed = std::move(changed)](const QString &typed) {
                         query = typed;
                         changed();
                     });
}

// The title, text and icon start empty until showState() fills them. The button may be null;
// otherwise this widget becomes its parent.
ListEmptyState::ListEmptyState(const QString &prefix, const Look &look, QPushButton *button, QWidget *parent)
    : QWidget(parent)
    , m_button(button)
{
    setObjectName(prefix + QStringLiteral("Empty"));
    auto *column = Kit::column(this, {24, 32, 24, 32}, 10);
    m_icon = new QLabel(this);
    m_icon->setObjectName(prefix + QStringLiteral("EmptyIcon"));
    // A fixed box gives a disc style a shape to fill around the icon. With zero the label simply
    // follows the pixmap's size.
    if (look.iconBox > 0) {
        m_icon->setFixedSize(look.iconBox, look.iconBox);
        m_icon->setAlignment(Qt::AlignCenter);
    }
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = label(QString(), prefix + QStringLiteral("EmptyTitle"), look.titlePx, 700, "#0F172A", this);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_text = label(QString(), prefix + QStringLiteral("EmptyText"), 13, 400, "#64748B", this);
    m_text->setAlignment(Qt::AlignCenter);
    column->addWidget(m_text);
    if (m_button) {
        m_button->setParent(this);
        m_button->setMinimumWidth(look.buttonMinWidth);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
}

void ListEmptyState::showState(const Shown &shown)
{
    m_icon->setPixmap(AppIcon::pixmap(shown.icon, shown.iconPx, shown.colour));
    // Set on every call, so an empty `disc` also removes the style of the state shown before.
    m_icon->setStyleSheet(shown.disc);
    m_title->setText(shown.title);
    m_text->setText(shown.text);
    if (m_button) {
        m_button->setText(shown.button);
        // A state without a button text hides the button, and a later state with one brings it
        // back.
        m_button->setVisible(!shown.button.isEmpty());
    }
}

} // namespace ProcessingListStates

// `matches` is called without a check for each row tested, so it must be a valid function.
RecordQueryFilterModel::RecordQueryFilterModel(int recordRole, Matcher matches, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_recordRole(recordRole)
    , m_matches(matches)
{
}

void RecordQueryFilterModel::setQuery(const QString &query)
{
    // An unchanged query returns early, which spares a pass over all the rows.
    if (query == m_query)
        return;
    m_query = query;
    invalidateFilter();
}

bool RecordQueryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // The record is read from column 0 whatever columns the view shows. If the role holds no map,
    // toMap() gives an empty one, so the matcher has to cope with missing keys.
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return m_matches(index.data(m_recordRole).toMap(), m_query);
}
