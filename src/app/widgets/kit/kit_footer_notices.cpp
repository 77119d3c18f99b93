/*
 * Shows a notice with a clearance worked out at the call from the context and the footer property.
 */
#include "widgets/kit/kit_footer_notices.h"

namespace Kit {

QWidget *footerNotice(QWidget *context, const QString &text, Tone tone, const QString &objectName,
                      const char *footerProperty, std::chrono::milliseconds duration)
{
    return notice(context, text, tone, objectName, duration, footerClearance(context, footerProperty));
}

} // namespace Kit
