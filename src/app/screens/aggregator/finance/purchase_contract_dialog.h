#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class ResponsiveModal;

// Creates a facility purchase contract, or edits one (its code then stays as it is): the
// product form and intake grade it matches, the price per kg and the event that makes a
// farmer's settlement payable. While a save runs every control is disabled, so one dialog
// sends one request at a time. A validation or save failure shows in a red bar at the
// top of the window, above the dialog and its barrier; a newer bar replaces it, and it
// goes 5 s after it appeared, when dismissed, on a successful save or when the dialog
// closes. A failed save leaves the dialog open with everything typed.
class PurchaseContractDialog : public QWidget
{
    Q_OBJECT
public:
    // Opens the dialog over `context`'s window and waits: true once a contract was saved,
    // false when the dialog was closed any other way.
    static QCoro::Task<bool> open(QWidget *context, std::optional<QVariantMap> contract, AppState *state);

    PurchaseContractDialog(ResponsiveModal *modal, std::optional<QVariantMap> contract, AppState *state);
    ~PurchaseContractDialog() override;

    bool isEditing() const { return m_contract.has_value(); }
    bool isSaving() const { return m_saving; }
    QString trigger() const;
    // The chosen product form, none for "Any form / legacy transition".
    std::optional<QString> productForm() const;
    // The floating error bar shown, or null.
    QWidget *errorBar() const { return m_errorBar; }

    void submit();
    void showFloatingErrorSnackBar(const QString &message);
    void removeErrorOverlay();
    static void logContractDialogError(const std::exception_ptr &error, bool editing, const QString &stackTrace);

private:
    QCoro::Task<> runSave(QString code, QString price, std::optional<QString> grade);
    void setSaving(bool saving);
    QWidget *buildHeader();
    QWidget *buildFields(AppState *state);
    QWidget *buildButtons();

    QPointer<ResponsiveModal> m_modal;
    std::optional<QVariantMap> m_contract;
    AppState *m_state = nullptr;
    bool m_saving = false;
    QPointer<QWidget> m_errorBar;
    QToolButton *m_close = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_grade = nullptr;
    QLineEdit *m_price = nullptr;
    QComboBox *m_form = nullptr;
    QComboBox *m_trigger = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_primary = nullptr;
};
