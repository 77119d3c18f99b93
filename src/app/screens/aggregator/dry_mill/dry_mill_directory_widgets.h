#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>

class PageStateStack;

// Blocks shared by the dry mill's directory screens (client accounts, outturn statements,
// marketing warehouses).
namespace DryMillDirectory {

struct Tile {
    QString label;
    QString value;
    QColor accent;
    QString icon; // an AppIcon name, drawn in the accent inside the tinted square
};

// One summary tile: the icon in a tinted square, the label and the value, each on one line
// cut with an ellipsis.
QWidget *makeTile(const Tile &tile, QWidget *parent = nullptr);

// Summary tiles: one row of four when more than 600 px are available to them, else two
// columns; each tile 2.6 (one row) or 2.2 (two columns) times as wide as high, 12 px apart.
class StatGrid : public QWidget
{
    Q_OBJECT
public:
    explicit StatGrid(QWidget *parent = nullptr);
    void setTiles(const QList<Tile> &tiles);
    int columns() const { return m_columns; }
    // The value of a tile, by its label text ("" when there is no such tile).
    QString valueOf(const QString &label) const;

    // The height the tiles need at `width`.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);
    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
    int m_columns = 0;
};

// A row of exclusive filter chips; `onSelected` gets the chosen index. The selected chip
// is filled.
QWidget *chipRow(const QStringList &labels, int selected, std::function<void(int)> onSelected,
                 const QString &objectPrefix, QWidget *parent = nullptr);

// The centred empty-state block: an icon when given, title, text lines and, when given, a
// filled control.
QWidget *emptyState(const QString &title, const QString &text, const QString &actionCaption = {},
                    std::function<void()> onAction = {}, const QString &actionName = {}, const QString &icon = {});

// A bordered white card frame with a vertical layout of 16 px margins.
QWidget *card(const QString &objectName, bool highlighted = false);

// A small coloured label on a rounded tint.
QLabel *badge(const QString &text, const QColor &colour);

// A word-wrapped label of a directory card in `style`, named `objectName` when one is given.
QLabel *text(const QString &text, const QString &style, const QString &objectName = {});

// The "Refresh" button of a directory screen, named `objectName`, running `refresh`.
QPushButton *refreshButton(const QString &objectName, std::function<void()> refresh, QWidget *parent = nullptr);

// An action of a top bar: the icon `icon` (its tooltip names it), named `objectName`, as
// the facility screens' bars carry theirs.
QToolButton *barAction(const QString &icon, const QString &toolTip, const QString &objectName, QWidget *parent);

// The top bar of a directory screen opened on its own route: `title`, a back button that
// leaves `screen`, then `actions` in order.
QFrame *screenBar(QWidget *screen, const QString &title, const QList<QPushButton *> &actions);

// The heading of a directory screen embedded in the workstation: `title` over `line`, with
// `action` at the right.
QLayout *embeddedHeading(const QString &title, const QString &line, QPushButton *action);

// The screen's state pages (named after `prefix`) around a frameless scrolling page named
// `contentName` (the scroll area named `scrollName` when given), whose column (20/16/20/84
// px margins, 14 px apart; the bottom clearance keeps the last card's controls free of the
// toasts) comes back through `content`.
PageStateStack *contentPages(const QString &prefix, const QString &contentName, QWidget *parent,
                             QVBoxLayout **content, const QString &scrollName = {});

} // namespace DryMillDirectory
