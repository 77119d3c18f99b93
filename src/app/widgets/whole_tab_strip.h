#pragma once

#include <QtWidgets/QWidget>

class QScrollArea;
class QTabBar;
class QToolButton;

// A line of tabs that never cuts a title. A tab bar that is wider than its room shows as
// many whole tabs as fit, and two arrows at the right move the line by one tab; the tab
// bar's own scroll buttons would lie over the last title shown ("Disbursed (" beside them).
// The tabs are an ordinary QTabBar (titles, data, the current tab and its signals are its
// own); choosing a tab that is out of view brings it whole into view, and a title that grows
// or shrinks fits the line again.
//
// The arrows are named "tabStripBack" and "tabStripForward".
class WholeTabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit WholeTabStrip(QWidget *parent = nullptr);

    QTabBar *tabBar() const { return m_bar; }
    // The tabs shown whole, first to last (all of them when they fit).
    int firstShown() const { return m_first; }
    int lastShown() const { return m_last; }
    // Moves the line so that tab `index` is whole in view.
    void showTab(int index);
    // Fits the line to the tabs' widths and the strip's own again.
    void refit();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int span(int first, int last) const;
    int lastFitting(int first, int room) const;
    int room() const;
    void step(int by);

    QTabBar *m_bar = nullptr;
    QScrollArea *m_view = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    int m_first = 0;
    int m_last = 0;
    bool m_fitting = false;
};
