#pragma once

#include "utils/money.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AgrovetStoreCatalogScreen;
class BusySpinner;
class ResponsiveModal;

// The cart review and credit checkout over a store catalogue, a bottom sheet at every width:
// its title row with the close button, the store, one row per cart line with its quantity
// stepper and delete button, the credit summary and the confirm button. One checkout reference is made per opening and used by every confirmation. While
// a checkout runs nothing in the sheet changes the cart and the sheet does not close.
class AgrovetCheckoutSheet : public QWidget
{
    Q_OBJECT
public:
    // Opens the sheet over the catalogue's window.
    static AgrovetCheckoutSheet *open(AgrovetStoreCatalogScreen &catalog, const QString &checkoutReference);

    AgrovetCheckoutSheet(AgrovetStoreCatalogScreen &catalog, QString checkoutReference, ResponsiveModal *modal);

    QString checkoutReference() const { return m_reference; }
    bool isSubmitting() const { return m_submitting; }
    ResponsiveModal *modal() const;

    // The figures of the summary.
    Money total() const;
    Money available() const;
    bool withinLimit() const { return total() <= available(); }
    Money remaining() const { return withinLimit() ? available() - total() : Money(); }

    // Rebuilds the lines and the summary; closes the sheet when the cart became empty.
    void render();
    QCoro::Task<> confirm();
    // Asks for the cooperative credit agreement; true for "I agree".
    QCoro::Task<bool> askAgreement();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSubmitting(bool submitting);
    void renderSummary();
    void guardModal();

    QPointer<AgrovetStoreCatalogScreen> m_catalog;
    QString m_reference;
    QPointer<ResponsiveModal> m_modal;
    bool m_submitting = false;
    QVBoxLayout *m_lines = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_available = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_remaining = nullptr;
    QToolButton *m_close = nullptr;
    QPushButton *m_confirm = nullptr;
    BusySpinner *m_confirmSpinner = nullptr;
};
