#pragma once

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <functional>

class AuthHeroPane;
class QBrush;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPainterPath;

// Lays the current sign-in page out by the width the window gives it: below 768 px the
// page alone fills the window; from 768 a white card with rounded corners sits centred
// on a dark page; from 1050 the card is wider and holds the hero pane beside the page.
class AuthFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardBreakpoint = 768;
    static constexpr int kHeroBreakpoint = 1050;

    struct Layout {
        bool carded = false; // false: the page fills the window
        bool hero = false;
        QRect card;          // the card (or the page) within the window
    };
    // Where the card goes in a window of `size`.
    static Layout layoutFor(const QSize &size);

    explicit AuthFrame(QWidget *parent = nullptr);

    // Shows `page` in place of the previous one (which is deleted).
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }
    QWidget *card() const;
    AuthHeroPane *heroPane() const { return m_hero; }
    Layout currentLayout() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    QFrame *m_card = nullptr;
    QHBoxLayout *m_cardRow = nullptr;
    AuthHeroPane *m_hero = nullptr;
    QWidget *m_page = nullptr;
    Layout m_layout;
};

// The dark green pane of wide windows: brand row, headline, three feature items, footer.
// Its contents are built when it is first shown: narrower windows never show it.
class AuthHeroPane : public QWidget
{
    Q_OBJECT
public:
    explicit AuthHeroPane(QWidget *parent = nullptr);

    // The faint line at the foot of the pane: the version and the state of the backend
    // connection, as the screen knows it.
    void setFooter(const QString &text);
    QString footer() const;

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();

    QString m_footerText;
    QLabel *m_footer = nullptr; // null until the pane is built
};

// Paints the faint background picture of the dark sign-in pages into `rect`.
void paintAuthBackdrop(QPainter &painter, const QRect &rect);

// Fills `rect` (or `shape`) with a gradient in bands of a few dozen rows. One gradient fill
// over hundreds of rows is split by Qt's raster engine over a pool of threads that it starts
// for it (one per core, kept for half a minute): the first sign-in frame would start them.
void fillInBands(QPainter &painter, const QRect &rect, const QBrush &brush);
void fillInBands(QPainter &painter, const QPainterPath &shape, const QBrush &brush);
// Runs `draw` once for each band of 8 rows of `area`, under a clip to that band: the same
// picture as one run, but an antialiased edge (a rounded corner, a slanted line), which
// gives a row a dozen spans of its own, stays below the fill that Qt hands to its threads.
void paintInBands(QPainter &painter, const QRect &area, const std::function<void()> &draw);
