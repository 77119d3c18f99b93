#pragma once

#include "widgets/pill_label.h"

// The pill of a season policy status (or an override status): policyStatusLabel in 11 px
// bold type of policyStatusColor on policyStatusBackground.
class PolicyStatusChip : public PillLabel
{
    Q_OBJECT
public:
    explicit PolicyStatusChip(const QString &status, QWidget *parent = nullptr);

    const QString &status() const { return m_status; }

private:
    QString m_status;
};

// The chip as the policy screens place it (object name "policyStatusChip").
PolicyStatusChip *policyStatusChip(const QString &status, QWidget *parent = nullptr);
