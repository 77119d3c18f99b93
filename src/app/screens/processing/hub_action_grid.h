#pragma once

#include "widgets/placed_grid.h"

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <optional>

// One action of a processing hub section.
struct HubQuickAction {
    QString key;   // names the tile ("hubAction_" + key)
    QString label; // two lines separated by a line break
    QString icon;  // an AppIcon name
    QColor accent;
    QColor background;
    int count = 0; // no badge at 0 or less
    std::optional<QString> route;
    std::function<void()> tapAction; // replaces the route navigation when set
};

// A 58 px circle in the action's background colour with its icon in the accent, a red
// count badge at its top right corner while the count is above 0, and the label below,
// centred in at most two lines.
class HubCircularAction : public QAbstractButton
{
    Q_OBJECT
public:
    HubCircularAction(const HubQuickAction &action, QWidget *parent = nullptr);

    const HubQuickAction &action() const { return m_action; }
    int count() const { return m_action.count; }
    void setCount(int count);
    // The badge text; "" when no badge shows.
    QString badgeText() const;
    // The label lines as drawn at the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HubQuickAction m_action;
};

// The tiles of a section: the column count and tile width follow the available width
// (ProcessingHubView::actionGrid), 12 px apart across and 16 px between rows. An empty
// list shows "No actions available for your role at this facility.".
class HubActionGrid : public PlacedGrid
{
    Q_OBJECT
public:
    HubActionGrid(const QList<HubQuickAction> &actions, std::function<void(const HubQuickAction &)> onTap,
                  QWidget *parent = nullptr);

    const QList<HubCircularAction *> &tiles() const { return m_tiles; }
    HubCircularAction *tile(const QString &key) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    int place(int width, bool apply) const override;

private:
    QList<HubCircularAction *> m_tiles;
    class QLabel *m_empty = nullptr;
};

// The facility administration cards: 3 columns 155 high from a width of 720, 2 of 172
// from 340, else one of 130; 16 px apart both ways.
class HubCardGrid : public PlacedGrid
{
    Q_OBJECT
public:
    explicit HubCardGrid(QWidget *parent = nullptr) : PlacedGrid(parent) {}
    void addCard(QWidget *card);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 130}; }

protected:
    int place(int width, bool apply) const override;

private:
    QList<QWidget *> m_cards;
};
