#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class ResponsiveModal;
struct ResponsiveModalOptions;

// The body of one decision dialog of the credit review page (rejection, PIN approval,
// repayment, policy return, finance confirmation): a text, its fields, an error line and
// "Cancel" beside the confirm button, as a dialog at every width. The page runs the
// decision on confirmed() and keeps the dialog open with an error, or closes it; while a
// decision runs the confirm button is disabled and the dialog cannot be dismissed, so one
// press makes one decision. Once something is entered only its buttons close it.
class CreditDecisionForm : public QWidget
{
    Q_OBJECT
public:
    CreditDecisionForm(const QString &objectName, const QString &text, const QString &confirmLabel,
                       const QColor &confirmColour, ResponsiveModal *modal);

    // Opens a dialog titled `title` whose body `make` builds with all its fields (the
    // modal sizes itself to it); the returned form is already shown.
    static CreditDecisionForm *open(QWidget *context, const QString &title, const QString &icon,
                                    const std::function<CreditDecisionForm *(ResponsiveModal *)> &make);

    // Opens the dialog and waits for its answer: true only when it was closed by close(true).
    static QCoro::Task<bool> ask(QWidget *context, QString title, QString icon,
                                 std::function<CreditDecisionForm *(ResponsiveModal *)> make);

    QLineEdit *addLineField(const QString &label, const QString &hint, const QString &objectName);
    QPlainTextEdit *addTextArea(const QString &label, const QString &hint, const QString &objectName, int lines);
    QComboBox *addChoice(const QString &label, const QStringList &items, const QString &current,
                         const QString &objectName);
    QLabel *addNote(const QString &text, const QColor &colour, const QString &objectName);

    QPushButton *confirmButton() const { return m_confirm; }
    QString errorText() const;
    void setError(const QString &text);
    // Disables confirm and locks the dialog while a decision runs.
    void setBusy(bool busy);
    // Closes the dialog with `accepted` as its value.
    void close(bool accepted);

Q_SIGNALS:
    void confirmed();

private:
    // Fits the dialog to its body after a field or the error line changed.
    void fitModal();
    // Something was entered: only the dialog's own buttons close it from now on.
    void keepEntered();

    QPointer<ResponsiveModal> m_modal;
    QVBoxLayout *m_fields = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_confirm = nullptr;
};
