#pragma once

#include <QtWidgets/QScrollArea>

// The scrolling body of a finance dialog: as high as its content at the width it gets,
// so a dialog sized to its content shows everything, and scrolling once the dialog is
// held lower than that (the window is short).
class FinanceFormScroll : public QScrollArea
{
    Q_OBJECT
public:
    explicit FinanceFormScroll(QWidget *content, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
