/*
 * Builds the options of a content-high modal and wires its two answers to closeWith, so a waiting
 * caller receives false or true, and no value when the modal is dismissed.
 */
#include "widgets/shell/modal_parts.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace DesktopModalHelper {

ResponsiveModalOptions fittedOptions(const QString &title, const QString &icon, int desktopMaxWidth)
{
    ResponsiveModalOptions options;
    options.title = title;
    options.titleIcon = icon;
    options.desktopMaxWidth = desktopMaxWidth;
    options.expandBody = false;
    return options;
}

void addAnswerButtons(QHBoxLayout *row, ResponsiveModal *modal, QPushButton *no, QPushButton *yes)
{
    // With the modal as context, both connections end when it is destroyed.
    QObject::connect(no, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
    QObject::connect(yes, &QPushButton::clicked, modal, [modal] { modal->closeWith(true); });
    row->addWidget(no);
    row->addWidget(yes);
}

} // namespace DesktopModalHelper
