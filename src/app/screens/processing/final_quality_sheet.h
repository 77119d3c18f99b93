#pragma once

#include "services/processing/final_quality_form.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ResponsiveModal;

// The editor of one grade output line: grade and weight, storage location and bags (two
// rows from 460 px of card width, else one field under the other), the 95 % conformance
// check and the release switch. Every edit writes into the line and calls onChanged.
class GradeOutputEditor : public QFrame
{
    Q_OBJECT
public:
    GradeOutputEditor(GradeOutputLine *line, const QList<QVariantMap> &locations, bool removable,
                      std::function<void()> onChanged, std::function<void()> onRemove, QWidget *parent = nullptr);

    // Points the editor at the line again after the list of lines was changed.
    void rebind(GradeOutputLine *line, bool removable);
    void setBulk(bool bulk);
    // Shows the messages under the line's fields (a field without one shows none).
    void showFieldErrors(const GradeLineFieldErrors &errors);
    bool isTwoColumn() const { return m_twoColumn; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool twoColumn);

    GradeOutputLine *m_line;
    std::function<void()> m_onChanged;
    QComboBox *m_grade = nullptr;
    QLineEdit *m_weight = nullptr;
    QComboBox *m_location = nullptr;
    QLineEdit *m_bags = nullptr;
    QLabel *m_bagsLabel = nullptr;
    QLabel *m_gradeError = nullptr;
    QLabel *m_weightError = nullptr;
    QLabel *m_locationError = nullptr;
    QLabel *m_bagsError = nullptr;
    QCheckBox *m_conformance = nullptr;
    QCheckBox *m_release = nullptr;
    QLabel *m_releaseNote = nullptr;
    QPushButton *m_remove = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_cells;
    bool m_twoColumn = false;
};

// The final quality and release form of one lot, as the body of a responsive modal (a
// dialog from 800 px, a bottom sheet below). It reconciles the grade outputs and the
// rejected coffee against the checkpoint output on every edit, checks the form, sends the
// release, then lists the created grade output lots with their QR codes and offers the
// label sheet and, at a dry mill, the lot's outturn statement. It closes with true once the
// success dialog is closed; closed while the release runs, the release goes on unseen.
class FinalQualitySheet : public QWidget
{
    Q_OBJECT
public:
    FinalQualitySheet(AppState &state, QVariantMap lot, QList<QVariantMap> locations, QVariantMap progress,
                      ResponsiveModal *modal);

    // Opens the sheet over `context`'s window (a dialog from 800 px, or at any width on the
    // desktop workstation); true when grade outputs were recorded.
    static QCoro::Task<bool> open(QWidget *context, AppState &state, QVariantMap lot, QList<QVariantMap> locations,
                                  QVariantMap progress, bool onWorkstation = false);

    const FinalQualityForm &form() const { return m_form; }
    bool isSaving() const { return m_saving; }
    QCoro::Task<> submit();
    QSize sizeHint() const override;

Q_SIGNALS:
    // The success dialog is showing (tests drive it from here).
    void successShown(QWidget *dialog);

private:
    void addLine();
    void removeLine(int index);
    void rebuildLines();
    void refresh();
    void keepTypedValues();
    void showFieldChecks();
    void showError(const QString &message);
    QCoro::Task<> showSuccess(QList<QVariantMap> records);
    QCoro::Task<> printLabels(QWidget *dialog, QList<QVariantMap> records);
    void openOutturnStatement();

    AppState &m_state;
    FinalQualityForm m_form;
    QPointer<ResponsiveModal> m_modal;
    QWidget *m_content = nullptr;
    QLineEdit *m_moisture = nullptr;
    QLabel *m_moistureError = nullptr;
    QLineEdit *m_rejected = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QVBoxLayout *m_lineColumn = nullptr;
    QList<GradeOutputEditor *> m_editors;
    QPushButton *m_addLine = nullptr;
    QPushButton *m_submit = nullptr;
    QFrame *m_reconciliation = nullptr;
    QGridLayout *m_reconciliationRows = nullptr;
    QLabel *m_reconciliationNote = nullptr;
    bool m_saving = false;
};
