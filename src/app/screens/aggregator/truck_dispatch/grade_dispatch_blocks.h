#pragma once

// The builders and texts the grade dispatch page shares between its loading, its frame and
// its rendering: cards, texts, pills, combos and fields, and failures in words.

#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_badges.h"
#include "screens/aggregator/truck_dispatch/grade_stock_model.h"
#include "screens/aggregator/truck_dispatch/released_grade_output_card.h"
#include "screens/aggregator/truck_dispatch/waybill_success_sheet.h"
#include "services/dispatch/coop_dispatch_rules.h"
#include "services/dispatch/dispatch_error_text.h"
#include "theme/palette.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/line_icons.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace GradeDispatchBlocks {

namespace GD = GradeDispatch;

inline constexpr int kGradeWideFrom = 900;
inline constexpr int kGradeContentMax = 1440;
// The space between the page's edge and its header, controls and cards.
inline constexpr int kGradeGutter = 16;

// The failure's own words without a leading "Bad state: ", where a person may read them.
inline QString gradeFailureText(const std::exception_ptr &failure)
{
    return UserErrorText::quotedOrClassified(failure, CoopDispatch::errorText(DispatchErrorText::message(failure)),
                                             QStringLiteral("Grade dispatch"));
}

// Counts of this screen are English whatever the application's language.
inline const AppLocalizations *gradeEnglish()
{
    return L10n::forLocale(QStringLiteral("en_KE"));
}

// A failed read in words: never a database's refusal or a client exception.
inline QString gradeLoadFailureText(const std::exception_ptr &failure)
{
    return UserErrorText::loadMessage(failure, QStringLiteral("Grade dispatch stock"));
}

inline QFrame *gradeCard(const char *name, QWidget *parent)
{
    auto *card = Kit::styledFrame(parent, QLatin1String(name), AppTheme::sheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %slate200; border-radius: 18px; }"))
                            .arg(QLatin1String(name)));
    return card;
}

inline QLabel *gradePill(const char *name, QWidget *parent)
{
    auto *pill = new QLabel(parent);
    pill->setObjectName(QLatin1String(name));
    pill->setTextFormat(Qt::PlainText);
    return pill;
}

inline void gradeStylePill(QLabel *pill, bool green)
{
    pill->setStyleSheet(green ? AppTheme::sheet(QStringLiteral("background: %green100; color: %green800; border-radius: 12px; padding: 4px 12px;"
                                               " font-size: 12px; font-weight: 700;"))
                              : AppTheme::sheet(QStringLiteral("background: %slate100; color: %slate600; border-radius: 12px; padding: 4px 12px;"
                                               " font-size: 12px; font-weight: 700;")));
}

inline QComboBox *gradeCombo(const char *name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setMinimumHeight(42);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

inline QLineEdit *gradeField(const QString &caption, const QString &hint, const char *name, QWidget *parent, QVBoxLayout *column)
{
    column->addWidget(LotForm::caption(caption, parent));
    QLineEdit *field = LotForm::line(hint, name, parent);
    column->addWidget(field);
    return field;
}

// Fills `combo` with (label, id) items and shows `current` without emitting a choice.
inline void gradeFillCombo(QComboBox *combo, const QList<QPair<QString, QString>> &items, const std::optional<QString> &current)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto &item : items)
        combo->addItem(item.first, item.second);
    combo->setCurrentIndex(current ? combo->findData(*current) : -1);
}

} // namespace GradeDispatchBlocks
