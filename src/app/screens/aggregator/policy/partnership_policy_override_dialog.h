#pragma once

#include "utils/money.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AgrovetCategoryPicker;
class QFrame;
class QLineEdit;
class QPushButton;

// The form that edits one store policy override inside its bounds: only categories the
// partnership allows, a cap no higher than the lower of the partnership's and the season
// policy's caps, the remittance frequency and the return window. It sends nothing;
// submit() gives "categories" (sorted), "maxCredit" (a Money), "remittanceFrequency" and
// "returnWindowDays" (a whole number).
class PartnershipPolicyOverrideDialog : public QWidget
{
    Q_OBJECT
public:
    PartnershipPolicyOverrideDialog(QVariantMap policyOverride, QVariantMap partnership,
                                    std::optional<Money> partnershipCap, QString policyLabel,
                                    std::optional<Money> policyCap, QWidget *parent = nullptr);

    const QStringList &partnershipCategories() const { return m_allowed; }
    const std::optional<Money> &creditCap() const { return m_creditCap; }
    const QSet<QString> &selectedCategories() const { return m_selectedCategories; }
    const QString &remittance() const { return m_remittance; }
    const std::optional<QString> &validationMessage() const { return m_validation; }

    void setSelectedCategories(const QSet<QString> &categories);
    void setRemittance(const QString &frequency);
    std::optional<QVariantMap> submit();
    void clearValidationError();

Q_SIGNALS:
    void cancelled();
    void submitted(const QVariantMap &result);

private:
    void setValidation(const std::optional<QString> &message);

    QVariantMap m_override;
    QVariantMap m_partnership;
    QStringList m_allowed;
    std::optional<Money> m_creditCap;
    QSet<QString> m_selectedCategories;
    QString m_remittance;
    std::optional<QString> m_validation;
    QFrame *m_validationBox = nullptr;
    AgrovetCategoryPicker *m_picker = nullptr;
    QLineEdit *m_maxCredit = nullptr;
    QLineEdit *m_returnDays = nullptr;
    QList<QPushButton *> m_remittanceChips;
};

// Opens the dialog over `context`'s window; the result map, or none when closed unsaved.
QCoro::Task<std::optional<QVariantMap>> showPartnershipPolicyOverrideDialog(QWidget *context, QVariantMap policyOverride,
                                                                            QVariantMap partnership,
                                                                            std::optional<Money> partnershipCap,
                                                                            QString policyLabel,
                                                                            std::optional<Money> policyCap);
