/*
 * Hands headers a button from an installable factory, or a zero-sized placeholder when there is no
 * factory or it returns null, so callers need no null check.
 */
#include "widgets/exporter/header_alert_slot.h"

#include <QtWidgets/QWidget>

namespace HeaderAlertSlot {

Factory &factory()
{
    // Created on first call, so it can be installed during static initialisation.
    static Factory installed;
    return installed;
}

QWidget *make(QWidget *parent, std::function<void()> onPress)
{
    QWidget *button = nullptr;
    if (const Factory &build = factory())
        button = build(parent, std::move(onPress));
    if (!button) {
        button = new QWidget(parent);
        button->setFixedSize(0, 0);
    }
    button->setObjectName(QStringLiteral("headerAlertSlot"));
    return button;
}

} // namespace HeaderAlertSlot
