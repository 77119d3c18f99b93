#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppState;
class ReadinessSwitch;
class ResponsiveModal;

// What a person reads of a failed readiness change: the screen's own input refusal as it is
// written, a guard's own sentence, else the classification's words; never "Bad state: ",
// an exception's name or the backend's raw wording (the full text goes to the log).
QString readinessFailureText(const std::exception_ptr &error);

// The intake quality policy form: four percentages prefilled from the active policy (or the
// defaults 8, 12.5, 2 and 5). "Activate Policy" saves them when all four are numbers, then
// closes and runs on-saved; a failure is shown through readinessFailureText and keeps the form open.
class QualityPolicyDialog : public QWidget
{
    Q_OBJECT
public:
    QualityPolicyDialog(std::optional<QVariantMap> policy, AppState &state, std::function<void()> onSaved, ResponsiveModal *modal,
                        QWidget *parent = nullptr);
    // Shows the form in a responsive modal over `context` and completes when it closes.
    static QCoro::Task<> open(QWidget *context, std::optional<QVariantMap> policy, AppState &state,
                              std::function<void()> onSaved);

    QLineEdit *minimum() const { return m_minimum; }
    QLineEdit *maximum() const { return m_maximum; }
    QLineEdit *foreignMatter() const { return m_foreignMatter; }
    QLineEdit *variance() const { return m_variance; }
    QPushButton *activateButton() const { return m_activate; }
    void setModal(ResponsiveModal *modal);

private:
    QCoro::Task<> activate();

    AppState &m_state;
    std::function<void()> m_onSaved;
    QPointer<ResponsiveModal> m_modal;
    QLineEdit *m_minimum = nullptr;
    QLineEdit *m_maximum = nullptr;
    QLineEdit *m_foreignMatter = nullptr;
    QLineEdit *m_variance = nullptr;
    QPushButton *m_activate = nullptr;
    bool m_saving = false;
};

// The automatic lotting form: the auto-assign switch, the target lot weight and the daily
// cycle switch (the last two follow the first). "Save Settings" refuses a target that is
// not a positive number, else saves, closes and runs on-saved.
class AutoLottingDialog : public QWidget
{
    Q_OBJECT
public:
    AutoLottingDialog(QVariantMap rule, AppState &state, std::function<void()> onSaved, ResponsiveModal *modal,
                      QWidget *parent = nullptr);
    static QCoro::Task<> open(QWidget *context, QVariantMap rule, AppState &state, std::function<void()> onSaved);

    ReadinessSwitch *enabledSwitch() const { return m_enabled; }
    ReadinessSwitch *dailyCycleSwitch() const { return m_dailyCycle; }
    QLineEdit *target() const { return m_target; }
    QPushButton *saveButton() const { return m_save; }
    QFrame *enabledFrame() const { return m_enabledFrame; }
    void setModal(ResponsiveModal *modal);

private:
    void applyEnabled();
    QCoro::Task<> save();

    AppState &m_state;
    std::function<void()> m_onSaved;
    QPointer<ResponsiveModal> m_modal;
    ReadinessSwitch *m_enabled = nullptr;
    ReadinessSwitch *m_dailyCycle = nullptr;
    QLineEdit *m_target = nullptr;
    QFrame *m_enabledFrame = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
};

// The body of the readiness screen's small dialogs: labelled fields and choices, notes,
// "Cancel" and a confirm button. The confirm callback decides what happens; while busy
// every field and both buttons are disabled and the confirm button reads the busy caption.
class ReadinessFormDialog : public QWidget
{
    Q_OBJECT
public:
    ReadinessFormDialog(const QString &confirmCaption, ResponsiveModal *modal, QWidget *parent = nullptr);

    QLineEdit *addField(const QString &objectName, const QString &label, const QString &text = {}, bool decimal = false);
    QComboBox *addChoice(const QString &objectName, const QString &label, const QList<QPair<QString, QString>> &options,
                         const QString &current);
    QLabel *addNote(const QString &text, const QString &objectName = {});
    void setBusy(bool busy, const QString &busyCaption = {});
    bool isBusy() const { return m_busy; }

    // Closes the modal as confirmed.
    void confirmClose();

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    std::function<void()> onConfirm;
    QPointer<ResponsiveModal> modal;

private:
    QVBoxLayout *m_fields = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_confirmCaption;
    bool m_busy = false;
};

// Opens a small dialog titled `title` over `context`; `build` fills the form. True when it
// closed confirmed; false when cancelled, dismissed or when `context` went away.
QCoro::Task<bool> runReadinessForm(QWidget *context, QString title, QString confirmCaption,
                                   std::function<void(ReadinessFormDialog *)> build);
