#pragma once

#include <QtWidgets/QWidget>

class QBoxLayout;

// Its widgets side by side (equal widths) from `threshold` px of width, and only where
// their size hints fit beside each other; else stacked.
class ExporterResponsiveRow : public QWidget
{
    Q_OBJECT
public:
    ExporterResponsiveRow(int threshold, int spacing, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    bool isSideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply(int width);

    int m_threshold;
    bool m_sideBySide = false;
    QBoxLayout *m_layout;
};
