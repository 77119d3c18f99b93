#pragma once

#include <QtWidgets/QWidget>

// The marker around the exporter workstation's pane: one child, no data. Exporter
// screens ask whether they run inside it (they then leave out their own app bar).
class ExporterDesktopPaneScope : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterDesktopPaneScope(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // True when a scope encloses `context` (found by walking its parents).
    static bool isWorkstationPane(const QWidget *context);

protected:
    // Tab and Shift+Tab stay inside the pane: past its last control focus wraps around.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *m_child = nullptr;
};
