#pragma once

#include "screens/consignments/draft_consignment_fields.h"
#include "services/consignments/consignment_review.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ExporterListView;

// The exporter's four-step draft consignment: buyer, stock to reserve, commercial terms
// and a review before saving. Without a consignment id it creates a draft from the
// reservable stock; with one it edits that draft, starting from its contract and
// reservations. A save closes the page with true, or after a new draft may go on to the
// consignment's shipping readiness.
class ExporterDraftConsignmentScreen : public QWidget
{
    Q_OBJECT
public:
    enum Step { buyerStep = 0, stockStep = 1, termsStep = 2, confirmStep = 3 };

    ExporterDraftConsignmentScreen(AppState &state, std::optional<QString> consignmentId = std::nullopt,
                                   QWidget *parent = nullptr);
    ~ExporterDraftConsignmentScreen() override;

    bool isEditing() const { return m_consignmentId.has_value(); }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    int step() const { return m_step; }
    double permittedVariance() const { return m_variance; }
    // The lines offered, in order: create mode only those a new draft may reserve.
    const QList<QVariantMap> &shownLines() const { return m_shown; }
    const QStringList &selection() const { return m_selection; }
    std::optional<QString> selectedGrade() const;
    void setSelected(const QString &key, bool selected);

    // The main button: the current step's check and the next step, or the save.
    void advance();
    void back();
    QCoro::Task<> save();

Q_SIGNALS:
    void loaded();
    void saveFinished();

private:
    QCoro::Task<> loadLots();
    void prefillFromReview(const ConsignmentReviewBundle &review);
    void buildForm();
    QWidget *buildBuyerStep();
    QWidget *buildStockStep();
    QWidget *buildTermsStep();
    QWidget *buildConfirmStep();
    QFrame *buildLineCard(const QVariantMap &line);
    QFrame *buildOrphanCard(const QString &key);
    // The reserve entries of a line, made holding the whole line the first time.
    QLineEdit *weightFor(const QString &key, const QVariantMap &line);
    QLineEdit *bagsFor(const QString &key, const QVariantMap &line);
    QLineEdit *reserveEntry(QHash<QString, QLineEdit *> &entries, const QString &key, const QString &text,
                            const QString &objectName);
    void addReserveFields(QFrame *card, const QString &key, const QVariantMap &line);
    const QVariantMap *lineOf(const QString &key) const;
    bool validateStep();
    bool selectedLinesPass(const QString &grade) const;
    void refreshStock();
    void rebuildConfirm();
    void refresh();
    void setSaving(bool saving);
    void close(const QVariant &result);
    QCoro::Task<bool> showDraftCreatedDialog();
    QString grade() const;

    AppState &m_state;
    std::optional<QString> m_consignmentId;
    bool m_loading = true;
    bool m_saving = false;
    bool m_prefilled = false;
    int m_step = buyerStep;
    double m_variance = 1.0;

    QList<QVariantMap> m_shown;
    QStringList m_selection;
    // Reservations of the edited draft, by key: kept so that one whose stock line is no
    // longer offered is still shown (and blocks the save) until the user drops it.
    QHash<QString, QVariantMap> m_allocations;
    QHash<QString, QLineEdit *> m_weights;
    QHash<QString, QLineEdit *> m_bags;

    // The form's entries live for the whole screen, so going back keeps what was typed.
    ConsignmentField *m_buyer = nullptr;
    ConsignmentField *m_price = nullptr;
    ConsignmentField *m_currency = nullptr;
    ConsignmentDateField *m_delivery = nullptr;
    ConsignmentField *m_taxes = nullptr;
    ConsignmentDateField *m_deadline = nullptr;
    QPlainTextEdit *m_disagreements = nullptr;

    QStackedWidget *m_body = nullptr;
    ExporterListView *m_list = nullptr;
    ConsignmentStepIndicator *m_indicator = nullptr;
    QWidget *m_pages[4] = {};
    QLabel *m_gradeBanner = nullptr;
    QWidget *m_stockLines = nullptr;
    QHash<QString, QFrame *> m_cards;
    QWidget *m_review = nullptr;
    QFrame *m_buttonBar = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_primary = nullptr;
    QWidget *m_primarySpinner = nullptr;
};
