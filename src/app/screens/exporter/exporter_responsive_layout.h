#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QString>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The card grid rule of the exporter screens, for an available width W, a minimum card
// width M and a spacing S: below 1.5 × M one full-width column; otherwise
// floor(W ÷ (M + S)) columns held between 2 and 3, each (W − (C − 1) × S) ÷ C wide.
struct ExporterCardGridRule
{
    int columns = 1;
    double cardWidth = 0;
    static ExporterCardGridRule compute(double width, double minCardWidth = 360, double spacing = 12);
};

// Lays its widgets out by the card grid rule, rows S apart; its height follows the width.
class ExporterCardGridLayout : public QLayout
{
public:
    ExporterCardGridLayout(QWidget *parent, int minCardWidth, int spacing);
    ~ExporterCardGridLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

    int minCardWidth() const { return m_minCardWidth; }
    int gridSpacing() const { return m_spacing; }

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_minCardWidth;
    int m_spacing;
};

// An always-scrollable page: its content at the top centre, at most 1280 px wide, with
// the body padding, as one column that stretches its children to the width. It can be
// pulled down to refresh (PullToRefresh: a drag or wheel past the top, or F5), which emits
// refreshRequested; with an awaited refresh the pull's indicator spins until it ends.
class ExporterListView : public QScrollArea
{
    Q_OBJECT
public:
    ExporterListView(const QList<QWidget *> &children, std::optional<QMargins> padding, QWidget *parent = nullptr);

    QWidget *content() const { return m_column; }
    QVBoxLayout *columnLayout() const { return m_columnLayout; }
    // Replaces the children (the page keeps its scroll position).
    void setChildren(const QList<QWidget *> &children);
    // What a pull past the top does.
    void pullToRefresh();
    // A pull also runs `refresh` (after refreshRequested) and its indicator spins until it ends.
    void setAwaitedRefresh(std::function<QCoro::Task<>()> refresh);

Q_SIGNALS:
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyPadding();

    std::optional<QMargins> m_padding;
    std::optional<QMargins> m_appliedPadding;
    QWidget *m_wrapper = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
};

// An app bar of the exporter screens pushed as pages or shown as tabs: a back arrow
// (only when there is a page to go back to), the title with an optional subtitle, and
// the actions at the right.
class ExporterAppBar : public QFrame
{
    Q_OBJECT
public:
    ExporterAppBar(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                   QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QToolButton *backButton() const { return m_back; }
    // What the arrow does; the default pops the screen (SafeNavigation::popOrReplace).
    void setBackHandler(std::function<void()> handler) { m_backHandler = std::move(handler); }
    void setAlwaysShowBack(bool on);
    // False hides the arrow for good (a final screen).
    void setBackAllowed(bool allowed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateBack();

    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    std::function<void()> m_backHandler;
    bool m_alwaysShowBack = false;
    bool m_backAllowed = true;
};

// The layout helpers every exporter screen uses. "Desktop" is a window of at least 800
// logical pixels (DesktopModalHelper::isDesktop).
namespace ExporterResponsiveLayout {

inline constexpr int kMaxContentWidth = 1280;

// Fills `page` with the pale slate ground of the exporter's forms and flows.
void fillPageGround(QWidget *page);
// 24 px on every side on desktop, else 20.
QMargins bodyPadding(const QWidget *context);
// The content at the top centre, at most 1280 px wide, inside the padding (else the body
// padding).
QWidget *wrapContent(const QWidget *context, QWidget *content, std::optional<QMargins> padding = std::nullopt);
ExporterListView *constrainedListView(const QWidget *context, const QList<QWidget *> &children,
                                      std::optional<QMargins> padding = std::nullopt);
// Runs `reload` when `list` is pulled to refresh and, with `onWorkflowTick`, on every
// exporter workflow refresh tick, while `context` lives.
void reloadOnRefresh(ExporterListView *list, QObject *context, std::function<void()> reload, bool onWorkflowTick = true);
// The cards laid out by the card grid rule; an empty box when there are none.
QWidget *cardGrid(const QList<QWidget *> &cards, int minCardWidth = 360, int spacing = 12);
// Makes `view` a list of cards laid left to right and wrapped into rows: fixed in place,
// without selection, frame or scroll bars (it is as tall as its rows), over the page's
// ground, tracking the pointer for hover tints.
void prepareCardList(QListView *view);
// Runs `relayout` (in `context`) whenever `model`'s rows change: a reset, rows removed or
// inserted, a changed layout, and with `onDataChange` changed data too.
void relayoutOnRowChanges(QAbstractItemModel *model, QObject *context, const std::function<void()> &relayout,
                          bool onDataChange);
// 880 on desktop, else 760.
int formMaxWidth(const QWidget *context);
QWidget *wrapFormBody(const QWidget *context, QWidget *form);
// The white bar under a page that holds its actions, with a hairline on top.
QFrame *footerBar(const QString &objectName, QWidget *parent);
// None inside the workstation pane (the actions are deleted then: the caller never keeps
// them); else a plain app bar with the title and actions.
ExporterAppBar *workstationAppBar(const QWidget *context, const QString &title, const QList<QWidget *> &actions = {},
                                  const QString &subtitle = {});

} // namespace ExporterResponsiveLayout
