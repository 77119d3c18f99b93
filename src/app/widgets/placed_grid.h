#pragma once

#include <QtWidgets/QWidget>

// A widget that places its children itself and is as tall as what it places: its height for a
// width is what `place` takes at that width, and a resize places the children at the new width.
// Each grid keeps its own size hints.
class PlacedGrid : public QWidget
{
    Q_OBJECT
public:
    explicit PlacedGrid(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }

protected:
    void resizeEvent(QResizeEvent *event) override;

    // The height the children take at `width`; with `apply` they are also moved there.
    virtual int place(int width, bool apply) const = 0;
};
