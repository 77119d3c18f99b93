#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AgrovetCategoryPicker;

// The form in which the partnerships screen collects a partnership's terms: in link mode
// (no partnership) a verified store not yet linked and its terms, in edit mode the terms
// of the given partnership. It sends nothing; submit() checks the form and gives the
// result map: "storeId", "categories" (sorted), "maxCredit" (a Money), "notes",
// "approvalMode" (none for inherit), "financeThresholdKes" (a Money, only with
// "threshold_split").
class PartnershipTermsDialog : public QWidget
{
    Q_OBJECT
public:
    PartnershipTermsDialog(QSet<QString> linkedStoreIds, QList<QVariantMap> stores,
                           std::optional<QVariantMap> partnership, QWidget *parent = nullptr);

    bool isLinkMode() const { return !m_partnership.has_value(); }
    QList<QVariantMap> availableStores() const;
    void onStoreSelected(const QString &storeId);
    std::optional<QVariantMap> submit();
    void clearValidationError();
    void setSelectedCategories(const QSet<QString> &categories);
    void setApprovalMode(const std::optional<QString> &mode);

    const QSet<QString> &selectedCategories() const { return m_selectedCategories; }
    const std::optional<QString> &validationMessage() const { return m_validation; }
    const std::optional<QString> &approvalMode() const { return m_approvalMode; }

Q_SIGNALS:
    void cancelled();
    void submitted(const QVariantMap &result);

private:
    void setValidation(const std::optional<QString> &message);
    void renderMode();

    QSet<QString> m_linkedStoreIds;
    QList<QVariantMap> m_stores;
    std::optional<QVariantMap> m_partnership;
    QSet<QString> m_selectedCategories;
    std::optional<QString> m_storeId;
    std::optional<QString> m_approvalMode;
    std::optional<QString> m_validation;
    QFrame *m_validationBox = nullptr;
    QComboBox *m_store = nullptr;
    AgrovetCategoryPicker *m_picker = nullptr;
    QLineEdit *m_maxCredit = nullptr;
    QComboBox *m_mode = nullptr;
    QWidget *m_thresholdBox = nullptr;
    QLineEdit *m_threshold = nullptr;
    QLabel *m_modeLine = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

// Opens the dialog over `context`'s window; the result map of a successful submit, none
// when it was closed (close button, "Cancel", a press outside it).
QCoro::Task<std::optional<QVariantMap>> showPartnershipTermsDialog(QWidget *context, QSet<QString> linkedStoreIds,
                                                                   QList<QVariantMap> stores,
                                                                   std::optional<QVariantMap> partnership);
