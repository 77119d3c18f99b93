#pragma once

#include "utils/money.h"

#include <QtCore/QString>

#include <optional>

// The figures of a season policy draft as the wizard and the draft editor read them from
// their text fields before anything is sent.
//
// Each field is read as a decimal number (the SLA as a whole number, a sign allowed); a
// field that does not read as one, an empty one included, gives its default (ceiling
// 50000, deduction cap 70, guarantee 500000, finance threshold 0, offline cash limit 0,
// dispute SLA 72 hours; the default assigned limit follows the ceiling). The default
// assigned limit is then held at most at the ceiling and, for the wizard (a new draft:
// `newDraft`), at least at 0; the wizard refuses a negative ceiling, as the range of a
// default assigned limit is then empty. Nothing else is judged here: the backend judges
// the whole set.
struct PolicyDraftTexts {
    QString deductionCap;
    QString ceiling;
    QString base;
    bool baseMatchesCeiling = false;
    bool newDraft = true;
    QString guarantee;
    QString financeThreshold;
    QString offlineCashLimit;
    QString disputeSlaHours;
};

struct PolicyDraftFigures {
    Money deductionCap;
    Money ceiling;
    Money base;
    Money guarantee;
    Money financeThreshold;
    Money offlineCashLimit;
    qint64 disputeSlaHours = 72;
};

// The field a refusal names.
enum class PolicyDraftField { none, deductionCap, ceiling, base, guarantee, financeThreshold, offlineCashLimit, disputeSlaHours };

struct PolicyDraftFiguresReading {
    std::optional<PolicyDraftFigures> figures;
    QString refusal; // the sentence for the user when figures is none
    PolicyDraftField field = PolicyDraftField::none;
};

PolicyDraftFiguresReading readPolicyDraftFigures(const PolicyDraftTexts &texts);
