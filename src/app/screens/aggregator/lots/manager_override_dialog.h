#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ResponsiveModal;

namespace Kit {
class BusyButton;
}

// "Manager override": a manager moves a received batch (scanned from its sealed label or
// typed) into an automatic lot for a documented reason. The quantity comes from the
// facility receipt and cannot be edited; any edit of the batch id after a load asks for a
// new load. Closes with true once the override is recorded.
class ManagerOverrideDialog : public QWidget
{
    Q_OBJECT
public:
    // `screen` is the lots screen: results that arrive after it closed change nothing.
    ManagerOverrideDialog(AppState &state, const QVariantMap &lot, QWidget *screen, ResponsiveModal *modal);

    QCoro::Task<> scanBatch();
    // Takes a scanned text (label or batch id) as scanBatch does after the camera.
    QCoro::Task<> takeScannedText(QString text);
    QCoro::Task<> loadBatch();
    QCoro::Task<> record();
    bool hasSummary() const { return m_summary.has_value(); }
    QString errorText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool alive() const;
    void render();
    void closeOverride();

    AppState &m_state;
    QVariantMap m_lot;
    QPointer<QWidget> m_screen;
    QPointer<ResponsiveModal> m_modal;
    bool m_open = true;
    bool m_loading = false;
    bool m_saving = false;
    bool m_settingBatchId = false;
    std::optional<QString> m_summary;
    double m_loadedWeightKg = 0;
    std::optional<QString> m_error;
    QLineEdit *m_batchId;
    QToolButton *m_scan;
    Kit::BusyButton *m_load;
    QLabel *m_errorLabel;
    QLabel *m_summaryLabel;
    QLineEdit *m_weight;
    QLineEdit *m_bags;
    QComboBox *m_reason;
    QPlainTextEdit *m_evidence;
    QPushButton *m_cancel;
    Kit::BusyButton *m_record;
};
