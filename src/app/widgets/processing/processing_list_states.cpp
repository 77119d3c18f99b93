#include "widgets/processing/processing_list_states.h"

#include "widgets/app_icon.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace ProcessingListStates {

QLabel *label(const QString &text, const QString &objectName, int px, int weight, const char *colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(colour)));
    return label;
}

QWidget *statePage(const StatePage &spec, QLabel **title, QPushButton **button, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(spec.objectName);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(10);
    column->addWidget(AppIcon::label(spec.icon, 52, QColor(0x94, 0xA3, 0xB8), page), 0, Qt::AlignHCenter);
    QLabel *heading = label(spec.title, spec.prefix + QStringLiteral("StateTitle"), 17, 700, "#0F172A", page);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    if (title)
        *title = heading;
    QLabel *line = label(spec.line, spec.prefix + QStringLiteral("StateLine"), 13, 400, "#64748B", page);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    if (button) {
        *button = new QPushButton(spec.buttonText, page);
        (*button)->setObjectName(spec.prefix + QStringLiteral("ClearSearch"));
        (*button)->setCursor(Qt::PointingHandCursor);
        (*button)->setMinimumWidth(180);
        column->addWidget(*button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

} // namespace ProcessingListStates
