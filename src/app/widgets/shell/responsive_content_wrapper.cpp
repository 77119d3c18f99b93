#include "widgets/kit/kit_layout.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtWidgets/QBoxLayout>

ResponsiveContentWrapper::ResponsiveContentWrapper(QWidget *child, int maxWidth, QMargins padding, QWidget *parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("responsiveContentWrapper"));
    auto *row = Kit::row(this, padding, 0);
    child->setParent(this);
    child->setMaximumWidth(maxWidth);
    // The child takes the width up to its maximum; the two stretches share what is left, so
    // it stays centred. (An alignment flag would hold the child at its size hint instead.)
    row->addStretch(0);
    row->addWidget(child, 1);
    row->addStretch(0);
}
