#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class BusyIndicator;
class ProcessingStepProgressLoad;
class ResponsiveModal;

// Records the next processing stage of one lot: its measured output and how it was
// measured, notes and photos, with the lot's stage journey; for a facility manager the
// correction of the latest checkpoint measurement. When no stage is left it says what
// comes next and, for a lot bound for a dry mill, releases it for mill dispatch. The
// lot's progress is read once, when the sheet opens.
//
// Shown as the body of a responsive modal: a dialog (at most 620 px wide) from 800 px of
// window width, a bottom sheet below. It closes with true after a recorded stage or a
// saved correction, with "parchment_ready_for_dispatch" when the stage left the lot ready
// for mill dispatch, and with nothing when the user closes it. The modal cannot be
// dismissed while a stage is being saved.
class ProcessingStepSheet : public QWidget
{
    Q_OBJECT
public:
    ProcessingStepSheet(AppState &state, QVariantMap lot, ResponsiveModal *modal);
    ~ProcessingStepSheet() override;

    bool isDialog() const { return m_dialog; }
    bool isSaving() const { return m_saving; }
    const QVariantMap &progress() const;
    const QStringList &evidence() const { return m_evidence; }

    QCoro::Task<> complete();
    QCoro::Task<> correctLatestMeasurement();
    QCoro::Task<> pickEvidence();

    // The text with its first character upper-cased.
    static QString titleCase(const QString &text);
    // What the completion view says when no stage is left to record.
    static QString completionMessage(const QVariantMap &progress);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The progress arrived and the form (or the completion view) is built.
    void contentShown();
    // The correction dialog is showing (tests drive it from here).
    void correctionShown(QWidget *dialog);

private:
    void onProgressLoaded();
    void buildLoadFailure();
    void buildForm(QVBoxLayout *column, QWidget *content);
    void buildCompletion(QVBoxLayout *column, QWidget *content);
    QWidget *buildHeader(QWidget *content);
    QWidget *buildJourney(QWidget *content);
    void setSaving(bool saving);
    void updateWeightVisibility();
    void keepTypedValues();
    void openMillDispatchOverSheet();
    void showError(const QString &text);
    void closeWith(const QVariant &value);
    QCoro::Task<> saveCorrection(QWidget *dialog, ResponsiveModal *correctionModal, QString runId);

    AppState &m_state;
    QVariantMap m_lot;
    QString m_lotId;
    QPointer<ResponsiveModal> m_modal;
    bool m_dialog;
    bool m_dryMill;
    ProcessingStepProgressLoad *m_progress;

    bool m_addWetParchment = false;
    bool m_saving = false;
    QString m_basis = QStringLiteral("scale");
    QStringList m_evidence;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_content = nullptr;
    QCheckBox *m_wetSwitch = nullptr;
    QWidget *m_weightBox = nullptr;
    QLineEdit *m_output = nullptr;
    QComboBox *m_basisChoice = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    BusyIndicator *m_mainSpinner = nullptr;
    QPushButton *m_photos = nullptr;
    QPushButton *m_correct = nullptr;
    QPushButton *m_main = nullptr;
    QPushButton *m_release = nullptr;
};

// Opens the stage sheet for one lot row over `context`'s window and yields the value it
// closed with (see ProcessingStepSheet): true, "parchment_ready_for_dispatch", or none.
QCoro::Task<QVariant> showProcessingStepSheet(QWidget *context, QVariantMap lot, AppState &state);
