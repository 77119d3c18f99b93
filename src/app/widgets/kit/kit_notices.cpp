/*
 * Shows notices through AppSnackBar and works out how far they must float above a page's bottom
 * area. Pages leave that information in dynamic properties, and the clearance functions find it by
 * walking up from the context widget.
 */
#include "widgets/kit/kit_notices.h"

#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

namespace Kit {

QWidget *notice(QWidget *context, const QString &text, Tone tone, const QString &objectName,
                std::chrono::milliseconds duration, int bottomClearance)
{
    return AppSnackBar::showToned(context, text, tone, duration, objectName, bottomClearance);
}

void setNoticeFloor(QWidget *page, QWidget *bottomArea)
{
    // Stored as a QObject pointer because floorClearance() reads that exact type back.
    page->setProperty("snackBarFloor", QVariant::fromValue(static_cast<QObject *>(bottomArea)));
}

int noticeFloorClearance(QWidget *context)
{
    return floorClearance(context, "snackBarFloor");
}

int floorClearance(QWidget *context, const char *property)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        auto *floor = qobject_cast<QWidget *>(w->property(property).value<QObject *>());
        if (!floor)
            continue;
        // The nearest floor decides: while it is hidden the answer is 0, and floors further out
        // are not asked.
        if (!floor->isVisible())
            return 0;
        QWidget *window = context->window();
        const int top = floor->mapTo(window, QPoint(0, 0)).y();
        // In a window 800 px high, a floor starting at y = 736 gives 64.
        return qMax(0, window->height() - top);
    }
    return 0;
}

QWidget *colouredNotice(QWidget *context, const QString &text, QRgb background)
{
    if (!context)
        return nullptr;
    return AppSnackBar::showColoured(context, text, background, std::chrono::milliseconds(4000), noticeFloorClearance(context));
}

int footerClearance(QWidget *context, const char *property)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant footer = w->property(property);
        // A recorded 0 is valid too and ends the search.
        if (footer.isValid())
            return footer.toInt();
    }
    return 0;
}

} // namespace Kit
