#pragma once

#include "screens/credit/credit_counter_offer_lines.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include "widgets/modal_dialog.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class BusySpinner;
class SharedCompletion;

// The reviewer's counter-offer on a pending credit request: the request's lines with their
// offered quantities (0 drops a line), the totals and a note. Applying validates, saves
// through AppState (the operator's save on the queue entry, cooperative finance's on the
// request under review), hands the saved lines to `onApplied` and closes; a failed save
// keeps the dialog open with the reviewer's quantities and the message in red. It stands in
// the shared modal (its title follows the lines loaded); nothing closes it while it saves.
class CreditCounterOfferDialog : public ModalDialog
{
    Q_OBJECT
public:
    // The saved lines (those above 0), the total the request now carries (the backend's,
    // else the lines' sum) and the note sent.
    using OnApplied = std::function<void(const QList<QVariantMap> &lines, Money total, const QString &note)>;

    CreditCounterOfferDialog(AppState &state, QVariantMap request, QString requestId, bool cooperativeFinanceReview,
                             OnApplied onApplied, QWidget *context);
    ~CreditCounterOfferDialog() override;

    // Shows the dialog over `parent` for the review screen's request and answers with the
    // request as the screen should show it after a save (its cart, total, units, summary,
    // note and the counter-offer mark), or none when it was closed without one (also when
    // `parent` went away meanwhile).
    static QCoro::Task<std::optional<QVariantMap>> openFor(QWidget *parent, AppState &state, QVariantMap request,
                                                        bool cooperativeFinanceReview);
    // The request map after a save, for `openFor` and the review screen.
    // Whether the actions stand stacked (apply above "Cancel") in a window `windowWidth` wide:
    // the dialog is the window less 32 px, from 300 to 440 px, and the buttons share a row
    // while that less 40 px leaves them 340 px.
    static bool actionsStacked(int windowWidth);
    static QVariantMap requestAfterSave(QVariantMap request, const QList<QVariantMap> &lines, Money total,
                                        const QString &note);

    const QList<CounterOfferLineItem> &lines() const { return m_lines; }
    bool isLoadingLines() const { return m_loadingLines; }
    bool isApplying() const { return m_applying; }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct LineCard {
        QFrame *frame = nullptr;
        QLabel *removed = nullptr;
        QLineEdit *field = nullptr;
        QToolButton *minus = nullptr;
        QToolButton *plus = nullptr;
        QLabel *total = nullptr;
    };

    QCoro::Task<> loadLines();
    QCoro::Task<> apply();
    void buildChrome();
    void buildLineCards();
    QFrame *buildLineCard(int index);
    void stepQuantity(int index, int delta);
    void fieldEdited(int index, const QString &text);
    // Something was entered: a stray press or Escape no longer closes the dialog.
    void keepEntered();
    // Totals, line states, title, error and the enabled state follow the lines.
    void refresh();
    void layoutActions();

    AppState &m_state;
    QVariantMap m_request;
    QString m_requestId;
    bool m_cooperativeFinanceReview = false;
    OnApplied m_onApplied;

    QList<CounterOfferLineItem> m_lines;
    bool m_loadingLines = true;
    bool m_applying = false;
    std::optional<QString> m_error;

    QStackedWidget *m_pages = nullptr;
    QLabel *m_intro = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QList<LineCard> m_cards;
    QLabel *m_originalTotal = nullptr;
    QString m_originalPlainStyle;
    QLabel *m_offeredLabel = nullptr;
    QLabel *m_offeredTotal = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_actions = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
    BusySpinner *m_applySpinner = nullptr;
    bool m_actionsStacked = false;
    // Finished once the dialog is destroyed, whichever way it goes: `openFor` waits for it.
    QPointer<SharedCompletion> m_closedRelay;
};
