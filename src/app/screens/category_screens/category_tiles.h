#pragma once

#include "widgets/placed_grid.h"

#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <functional>


// One large one-tap tile of the farmer category screens: a picture (or an icon) on a tint
// of the accent colour, the title (one line) and subtitle under it, and a small round mark
// in the corner: a plus for tiles that log something, an arrow for those that open
// something. Pictures are decoded at 240 x 240 and drawn at most 110 x 110.
class CategoryActionTile : public QFrame
{
    Q_OBJECT
public:
    struct Spec
    {
        QString title;
        QString subtitle;
        QString picture; // "assets/images/icons/....png"; empty: `icon`
        QString icon;    // an AppIcon name
        QColor accent;
        bool logs = false; // the plus mark
        std::function<void()> onTap;
    };

    explicit CategoryActionTile(Spec spec, QWidget *parent = nullptr);
    const Spec &spec() const { return m_spec; }
    void setAspect(double widthToHeight) { m_aspect = widthToHeight; updateGeometry(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Spec m_spec;
    QPixmap m_picture;
    double m_aspect = 1.0;
};

// A grid of tiles that puts `columns` tiles in a row, 14 px apart, each as high as its width
// divided by `aspect` and, with a `maxTileWidth`, at most that wide (the grid then takes no
// more width than its tiles need). The grid places its tiles itself: its height for a width
// is the height of the rows at the width the tiles really take, so a page that holds it is
// as tall as what it shows.
class CategoryTileGrid : public PlacedGrid
{
    Q_OBJECT
public:
    explicit CategoryTileGrid(QWidget *parent = nullptr) : PlacedGrid(parent) {}
    void addTile(CategoryActionTile *tile);
    void setGrid(int columns, double aspect, int maxTileWidth = 0);
    int columns() const { return m_columns; }
    double aspect() const { return m_aspect; }
    QList<CategoryActionTile *> tiles() const { return m_tiles; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    int place(int width, bool apply) const override;

private:
    // The width of one tile when the grid is `width` wide.
    int tileWidth(int width) const;

    QList<CategoryActionTile *> m_tiles;
    int m_columns = 2;
    double m_aspect = 1.0;
    int m_maxTileWidth = 0;
};

// The header card of a category screen and a section heading.
QWidget *categoryHeaderCard(const QString &title, const QString &text, QWidget *parent);
QWidget *categorySectionHeading(const QString &title, const QString &subtitle, QWidget *parent);
