#pragma once

#include <QtWidgets/QWidget>

// Centres one child, limited to a maximum width and padded (callers use 780, 860, 1200,
// 1400 and 1440 px).
class ResponsiveContentWrapper : public QWidget
{
    Q_OBJECT
public:
    ResponsiveContentWrapper(QWidget *child, int maxWidth, QMargins padding, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }

private:
    QWidget *m_child;
    int m_maxWidth;
};
