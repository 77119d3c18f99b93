#pragma once

#include <QtCore/QString>

// Intake grade codes: the nineteen current codes ("CH_A" … "GC_REJECT"), the codes older
// versions wrote and their English labels. Pure functions; they never fail.
class CoffeeIntakeGradeCodes
{
public:
    // The trimmed code with a legacy code ("cherry_a", "Premium", …) mapped onto its
    // current code; unknown codes pass through unchanged. A null or blank code gives "".
    static QString normalizeCode(const QString &code);
};

// "intake_grade_" followed by the normalised code; "" when that is empty.
QString intakeGradeLocalizationKey(const QString &code);
// The default English label of an "intake_grade_" key; the key itself when it is not one
// of the nineteen.
QString defaultEnglishLabelForKey(const QString &key);
// The English label of a grade code: "—" for an empty code, the key for an unknown one.
QString englishIntakeGradeLabel(const QString &code);
