#pragma once

#include "widgets/kit/kit_labelled_fields.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

// A labelled drop-down of the finance dialogs offering `choices` (a code and the text shown
// for it, in order), `current` chosen; a code without a text shows itself.
inline Kit::LabelledCombo financeChoiceCombo(QWidget *parent, const QString &objectName, const QString &labelText,
                                             const QList<QPair<QString, QString>> &choices, const QString &current)
{
    QStringList codes;
    for (const auto &choice : choices)
        codes.append(choice.first);
    auto labelOf = [choices](const QString &code) {
        for (const auto &choice : choices)
            if (choice.first == code)
                return choice.second;
        return code;
    };
    return Kit::labelledCombo(parent, objectName, labelText, codes, labelOf, current);
}
