#pragma once

#include "widgets/kit/kit_text.h"
#include "widgets/stack_page.h"

#include <QtWidgets/QVBoxLayout>

// The page of KYC step `step`, named "kycStepBody_<step>": the step's heading, then `body`,
// then the room left over.
inline QWidget *kycStepPage(int step, const QString &title, const QString &subtitle, QLayout *body)
{
    auto *page = new StackPage;
    page->setObjectName(QStringLiteral("kycStepBody_%1").arg(step));
    auto *column = new QVBoxLayout(page);
    column->addWidget(Kit::heading(title, subtitle, {.titleName = QStringLiteral("kycStepTitle")}, page));
    column->addLayout(body);
    column->addStretch(1);
    return page;
}
