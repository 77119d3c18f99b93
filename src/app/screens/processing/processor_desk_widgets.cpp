/*
 * Builds the shared parts of the desk screens, from top bar and labels to cards dealt into
 * columns. The functions keep no state of their own; the one lasting helper, the refresh key
 * filter, belongs to its scroll area. dealColumns and dealtColumns are a pair: the second reads
 * back the box of columns that the first built, so a change to that nesting has to be made in
 * both.
 */
#include "screens/processing/processor_desk_widgets.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_search_field.h"
#include "widgets/pull_to_refresh.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace ProcessorDesk {

Kit::TopBar backBar(QWidget *screen, const QString &title, const QString &backName, ScreenLeave leave)
{
    const Kit::TopBar top = leavingTopBar(title, screen, nullptr, leave);
    top.back->setObjectName(backName);
    return top;
}

void showBackWhenPoppable(QWidget *back, QWidget *screen)
{
    // The check is made once, at the call, so following a later change of the navigator's history
    // takes another call. Without a navigator the button is hidden.
    if (back) {
        const Navigator *navigator = SafeNavigation::navigatorOf(screen);
        back->setVisible(navigator && navigator->canPop());
    }
}

QLabel *label(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    auto *out = new QLabel(text, parent);
    out->setObjectName(QLatin1String(name));
    out->setTextFormat(Qt::PlainText);
    QFont f = out->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    out->setFont(f);
    out->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(colour)));
    return out;
}

QFrame *card(const char *name, QWidget *parent)
{
    // AppTheme::sheet runs on the text first, then arg fills in the name. The id selector keeps
    // the border and white ground off other frames nested in the card.
    auto *frame = Kit::styledFrame(parent, QLatin1String(name), AppTheme::sheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %slate200; border-radius: 16px; }"))
                             .arg(QLatin1String(name)));
    return frame;
}

QScrollArea *scrollArea(const char *name, QWidget *parent)
{
    return ProcessingListStates::verticalScroll(QLatin1String(name), parent);
}

namespace {

// F5 on the area or its content refreshes it as a pull does.
class DeskRefreshKey : public QObject
{
public:
    DeskRefreshKey(QScrollArea *area, std::function<void()> refresh)
        : QObject(area)
        , m_refresh(std::move(refresh))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F5 && !key->matches(QKeySequence::Refresh))
            return false;
        m_refresh();
        // Consumed here, so a key press caught at the viewport does not travel on to the area and
        // refresh twice.
        return true;
    }

private:
    std::function<void()> m_refresh;
};

} // namespace

void enablePullToRefresh(QScrollArea *area, std::function<void()> refresh)
{
    // The callback is copied here and moved only in the next statement; the other order could hand
    // the pull an empty function.
    PullToRefresh::attachInstant(area, refresh);
    auto *keys = new DeskRefreshKey(area, std::move(refresh));
    area->installEventFilter(keys);
    area->viewport()->installEventFilter(keys);
    area->setFocusPolicy(Qt::StrongFocus);
}

void dealColumns(QWidget *host, const QList<QWidget *> &cards, int columns, int gap)
{
    // A widget holds one layout, so the old one has to go before the new one is installed.
    // Deleting it takes the nested columns along but not the cards, which can be dealt again.
    delete host->layout();
    auto *row = Kit::row(host, {0, 0, 0, 0}, gap);
    // Zero or less counts as one column, which also keeps the modulo below from dividing by zero.
    const int n = qMax(1, columns);
    QList<QVBoxLayout *> stacks;
    for (int c = 0; c < n; ++c) {
        auto *stack = Kit::column(nullptr, n == 1 ? 12 : 14);
        row->addLayout(stack, 1);
        stacks.append(stack);
    }
    // With 5 cards and n = 2, column 0 gets cards 0, 2 and 4, and column 1 gets 1 and 3.
    for (int i = 0; i < cards.size(); ++i)
        stacks[i % n]->addWidget(cards[i]);
    for (QVBoxLayout *stack : stacks)
        stack->addStretch(1);
}

QList<QStringList> dealtColumns(const QWidget *host, const char *property, const QString &cardName)
{
    QList<QStringList> out;
    auto *row = host ? qobject_cast<QHBoxLayout *>(host->layout()) : nullptr;
    // A null host or one without a horizontal box gives an empty list. An empty column still adds
    // an empty entry, so positions match columns; the trailing stretch has no widget and is
    // skipped.
    for (int c = 0; row && c < row->count(); ++c) {
        QStringList ids;
        if (QLayout *stack = row->itemAt(c)->layout())
            for (int i = 0; i < stack->count(); ++i)
                if (QWidget *w = stack->itemAt(i)->widget())
                    if (cardName.isEmpty() || w->objectName() == cardName)
                        ids.append(w->property(property).toString());
        out.append(ids);
    }
    return out;
}

void takeQuery(ProcessingSearchField *search, QString &query, const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (search)
        search->showQuery(trimmed);
    query = trimmed;
}

PageStateStack *loadPages(const char *name, QWidget *parent)
{
    auto *pages = new PageStateStack(QStringLiteral("desk"), parent);
    pages->setObjectName(QLatin1String(name));
    return pages;
}

} // namespace ProcessorDesk
