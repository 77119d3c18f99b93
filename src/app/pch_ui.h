#pragma once
// Precompiled header of kavendu_ui: the core's, the widgets nearly every screen uses and the
// shell pieces most screens include.
#include "pch_core.h"

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include "l10n/user_facing_error.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/shell/desktop_modal_helper.h"
