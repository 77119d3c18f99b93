#pragma once

#include "services/plots/plot_item.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ResponsiveModal;

// Opens the add-activity sheet for one activity type; "Harvest" opens the harvest form
// ("/harvest_ledger") instead.
void showAddActivityModal(QWidget *context, AppState &state, const QString &type);

// The form of one field operation on one of the farmer's plots: summary, notes, the
// type's product or method, at most two evidence photos and, for fertilizer and pest
// control, the EU compliance checklist. Saving goes through AppState::addActivity.
class AddActivitySheet : public QWidget
{
    Q_OBJECT
public:
    // `modal` closes on a successful save (none in tests that host the sheet themselves).
    AddActivitySheet(AppState &state, const QString &type, ResponsiveModal *modal, QWidget *parent = nullptr);

    static QString presetSummary(const QString &type);
    static QString optionLabel(const QString &type);
    static QStringList options(const QString &type);
    static QStringList checklist(const QString &type);

    QString type() const { return m_type; }
    const QStringList &photos() const { return m_photos; }
    std::optional<PlotItem> selectedPlot() const { return m_plot; }
    QString optionValue() const { return m_option; }
    bool saving() const { return m_saving; }
    bool closed() const { return m_closed; }
    // The checklist's verdict (all three ticked) and ticked labels; none for other types.
    std::optional<bool> verdict() const;
    std::optional<QStringList> tickedItems() const;
    QString details() const;

    // Appends picked photos in order while fewer than two are held.
    void addPhotos(const QStringList &paths);
    void removeLastPhoto();
    QCoro::Task<> pickPhoto(bool camera);
    QCoro::Task<> save();

Q_SIGNALS:
    // The activity was saved and the sheet is done.
    void saved(bool uploaded);

private:
    // Once something is entered or picked, a stray press beside the sheet (or Escape) no
    // longer closes it and loses it; dragging the sheet down or its close button still do.
    void holdEntries();
    void renderPhotos();
    void renderChecklist();
    void renderSaveButton();

    AppState &m_state;
    QString m_type;
    QPointer<ResponsiveModal> m_modal;
    std::optional<PlotItem> m_plot;
    QString m_option;
    QStringList m_photos;
    bool m_saving = false;
    bool m_closed = false;

    QComboBox *m_plotCombo = nullptr;
    QComboBox *m_optionCombo = nullptr;
    QLineEdit *m_summary = nullptr;
    QLabel *m_summaryError = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_notesError = nullptr;
    QWidget *m_photoBlock = nullptr;
    QVBoxLayout *m_photoColumn = nullptr;
    QList<QCheckBox *> m_checks;
    QLabel *m_checkBadge = nullptr;
    QPushButton *m_save = nullptr;
};
