#include "screens/aggregator/policy/policy_ui.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "theme/app_theme.h"
#include "widgets/affix_line_edit.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

QLabel *policyFieldLabel(const QString &text, QWidget *parent)
{
    return PolicyUi::label(text, 13, 600, 0xFF334155, parent);
}

} // namespace

namespace PolicyUi {

void setSnackBarFloor(QWidget *page, QWidget *bottomArea)
{
    page->setProperty("snackBarFloor", QVariant::fromValue(static_cast<QObject *>(bottomArea)));
}

// How far above the window's bottom edge the bottom area of `context`'s page begins.
int policySnackBarClearance(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        auto *floor = qobject_cast<QWidget *>(w->property("snackBarFloor").value<QObject *>());
        if (!floor)
            continue;
        if (!floor->isVisible())
            return 0;
        QWidget *window = context->window();
        const int top = floor->mapTo(window, QPoint(0, 0)).y();
        return qMax(0, window->height() - top);
    }
    return 0;
}

QWidget *showSuccess(QWidget *context, const QString &text)
{
    if (!context)
        return nullptr;
    return AppSnackBar::showColoured(context, text, kGreen, std::chrono::milliseconds(4000), policySnackBarClearance(context));
}

QWidget *showFailure(QWidget *context, const QString &text)
{
    if (!context)
        return nullptr;
    return AppSnackBar::showColoured(context, text, kRed, std::chrono::milliseconds(4000),
                                     policySnackBarClearance(context));
}

QWidget *showNotice(QWidget *context, const QString &text)
{
    if (!context)
        return nullptr;
    return AppSnackBar::showColoured(context, text, 0xFF1F2937, std::chrono::milliseconds(4000),
                                     policySnackBarClearance(context));
}

QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("QLabel { font-size: %1px; font-weight: %2; color: %3; background: transparent; }")
                         .arg(pixelSize)
                         .arg(weight)
                         .arg(QColor::fromRgba(color).name()));
    return l;
}

QFrame *card(QWidget *parent, const QString &objectName)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }")
                             .arg(objectName));
    return frame;
}

QFrame *topBar(QWidget *page, const QString &title, QLabel **titleLabel, QLabel **subtitle)
{
    auto *bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("policyTopBar"));
    AppTheme::setRole(bar, AppTheme::Role::appBar);
    bar->setMinimumHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    auto *back = new QPushButton(QStringLiteral("←"), bar);
    back->setObjectName(QStringLiteral("topBarBackButton"));
    AppTheme::setRole(back, AppTheme::Role::textButton);
    back->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 20px; }"));
    back->setFixedSize(40, 40);
    back->setToolTip(QStringLiteral("Back"));
    QPointer<QWidget> guard(page);
    QObject::connect(back, &QPushButton::clicked, bar, [guard] { closePage(guard); });
    row->addWidget(back);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *t = new QLabel(title, bar);
    t->setObjectName(QStringLiteral("topBarTitle"));
    AppTheme::setRole(t, AppTheme::Role::appBarTitle);
    texts->addWidget(t);
    auto *second = label(QString(), 12, 400, kSlate, bar);
    second->setObjectName(QStringLiteral("topBarSubtitle"));
    second->hide();
    texts->addWidget(second);
    row->addLayout(texts, 1);
    if (titleLabel)
        *titleLabel = t;
    if (subtitle)
        *subtitle = second;
    // Whether a page lies below is known once the page sits in the navigator.
    back->setVisible(false);
    QPointer<QPushButton> backGuard(back);
    QMetaObject::invokeMethod(
        bar,
        [backGuard, guard] {
            if (!backGuard || !guard)
                return;
            Navigator *navigator = SafeNavigation::navigatorOf(guard);
            backGuard->setVisible(navigator && navigator->indexOf(guard) > 0);
        },
        Qt::QueuedConnection);
    return bar;
}

QFrame *validationBox(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("validationBox"));
    box->setStyleSheet(QStringLiteral("QFrame#validationBox { background: #FEF2F2; border: 1px solid #FECACA; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *icon = new QLabel(box);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("error"), 18, QColor(0xDC, 0x26, 0x26)));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel *text = label(QString(), 13, 600, 0xFFB91C1C, box);
    text->setObjectName(QStringLiteral("validationText"));
    row->addWidget(text, 1);
    box->hide();
    return box;
}

void setValidationText(QFrame *box, const std::optional<QString> &text)
{
    if (!box)
        return;
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("validationText")))
        label->setText(text.value_or(QString()));
    box->setVisible(text.has_value());
}

QString compactButtonStyle(bool filled)
{
    if (filled)
        return QStringLiteral(
            "QPushButton { min-height: 34px; padding: 0 16px; font-size: 14px; font-weight: 700; border-radius: 12px;"
            " border: none; background: %1; color: white; }"
            "QPushButton:hover { background: %2; }"
            "QPushButton:disabled { background: #E2E8F0; color: #94A3B8; }")
            .arg(AppTheme::cssColor(AppTheme::Color::filledButton), AppTheme::cssColor(AppTheme::Color::filledButtonHover));
    return QStringLiteral(
        "QPushButton { min-height: 30px; padding: 0 16px; font-size: 14px; font-weight: 700; border-radius: 12px;"
        " border: 2px solid #15803D; background: transparent; color: #15803D; }"
        "QPushButton:hover { background: #DCFCE7; }"
        "QPushButton:disabled { border-color: #E2E8F0; color: #94A3B8; }");
}

QScrollArea *scroller(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // Scoped to the viewport itself: an unscoped rule would reach every button on the page
    // and take the primary buttons' fill away.
    area->viewport()->setObjectName(QStringLiteral("policyScrollViewport"));
    area->viewport()->setStyleSheet(QStringLiteral("QWidget#policyScrollViewport { background: transparent; }"));
    return area;
}

QScrollArea *sidewaysScroller(QWidget *strip, const QString &objectName, QWidget *parent, int barRoom)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->setObjectName(objectName + QStringLiteral("Viewport"));
    area->viewport()->setStyleSheet(QStringLiteral("QWidget#%1Viewport { background: transparent; }").arg(objectName));
    area->setWidget(strip);
    strip->adjustSize();
    area->setFixedHeight(strip->sizeHint().height() + barRoom);
    return area;
}

namespace {

// Shows now what a layout would show on a later turn: Qt shows a widget added to a layout of
// a visible widget through a queued call, unless the widget was hidden on purpose.
void showLaidOutWidgets(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QLayout *inner = item->layout())
            showLaidOutWidgets(inner);
        QWidget *widget = item->widget();
        if (!widget)
            continue;
        if (widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
        if (widget->layout())
            showLaidOutWidgets(widget->layout());
    }
}

} // namespace

void fitScrolledContent(QScrollArea *area)
{
    if (!area || !area->widget() || !area->widget()->layout())
        return;
    showLaidOutWidgets(area->widget()->layout());
    area->widget()->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &request);
}

void holdWhenEdited(ResponsiveModal *modal, QWidget *body)
{
    if (!modal || !body)
        return;
    QPointer<ResponsiveModal> guard(modal);
    auto hold = [guard] {
        if (guard)
            guard->setDismissible(false);
    };
    for (QLineEdit *edit : body->findChildren<QLineEdit *>()) {
        // A drop-down's own line edit reports through the drop-down.
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            QObject::connect(edit, &QLineEdit::textEdited, modal, hold);
    }
    // Connected once the form has put in its own starting texts.
    for (QPlainTextEdit *edit : body->findChildren<QPlainTextEdit *>())
        QObject::connect(edit, &QPlainTextEdit::textChanged, modal, hold);
    for (QComboBox *box : body->findChildren<QComboBox *>())
        QObject::connect(box, &QComboBox::activated, modal, hold);
}

void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            inner->deleteLater();
        }
        delete item;
    }
}

Field textField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &text,
                const QString &helpText, const QString &prefix, const QString &suffix)
{
    Field field;
    field.box = new QWidget(parent);
    field.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!labelText.isEmpty())
        column->addWidget(policyFieldLabel(labelText, field.box));
    field.edit = new AffixLineEdit(prefix, suffix, field.box);
    field.edit->setObjectName(objectName);
    field.edit->setText(text);
    column->addWidget(field.edit);
    if (!helpText.isEmpty()) {
        field.help = label(helpText, 12, 400, kSlate, field.box);
        field.help->setObjectName(objectName + QStringLiteral("Help"));
        column->addWidget(field.help);
    }
    return field;
}

Choice choiceField(QWidget *parent, const QString &objectName, const QString &labelText, const QStringList &codes,
                   const std::function<QString(const QString &)> &labelOf, const QString &current)
{
    Choice choice;
    choice.box = new QWidget(parent);
    choice.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = new QVBoxLayout(choice.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!labelText.isEmpty())
        column->addWidget(policyFieldLabel(labelText, choice.box));
    choice.combo = new QComboBox(choice.box);
    choice.combo->setObjectName(objectName);
    for (const QString &code : codes)
        choice.combo->addItem(labelOf(code), code);
    // A stored code the list does not offer stays as it is rather than being replaced
    // by the first entry.
    if (!current.isEmpty() && choice.combo->findData(current) < 0)
        choice.combo->addItem(labelOf(current), current);
    const int index = choice.combo->findData(current);
    if (index >= 0)
        choice.combo->setCurrentIndex(index);
    column->addWidget(choice.combo);
    return choice;
}

QString choiceCode(const QComboBox *combo)
{
    return combo ? combo->currentData().toString() : QString();
}

Switch switchField(QWidget *parent, const QString &objectName, const QString &title, bool on, const QString &subtitle)
{
    Switch out;
    out.box = new QWidget(parent);
    out.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *row = new QHBoxLayout(out.box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    out.title = label(title, 14, 600, kDark, out.box);
    out.title->setObjectName(objectName + QStringLiteral("Title"));
    texts->addWidget(out.title);
    if (!subtitle.isEmpty())
        texts->addWidget(label(subtitle, 12, 400, kSlate, out.box));
    row->addLayout(texts, 1);
    auto *toggle = new ReadinessSwitch(out.box);
    toggle->setObjectName(objectName);
    toggle->setChecked(on);
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    out.toggle = toggle;
    return out;
}

BusyButton::BusyButton(const QString &text, QWidget *parent)
    : QPushButton(buttonCaption(text), parent)
    , m_caption(text)
{
}

void BusyButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy) {
        if (!m_spinner) {
            m_spinner = new BusySpinner(18, QColor::fromRgba(kSlate), this);
        }
        setText(QString());
        m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
        m_spinner->show();
    } else {
        if (m_spinner)
            m_spinner->hide();
        setText(buttonCaption(m_caption));
    }
}

void BusyButton::setCaption(const QString &caption)
{
    m_caption = caption;
    if (!m_busy)
        setText(buttonCaption(caption));
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    if (m_spinner)
        m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
}

void pushPage(QWidget *opener, const QString &name, std::function<QWidget *(QWidget *parent)> builder,
              std::function<void(const QVariant &result)> onResult)
{
    Navigator *navigator = SafeNavigation::navigatorOf(opener);
    if (!navigator)
        return;
    QPointer<QWidget> guard(opener);
    navigator->pushPage(name, std::move(builder), [guard, onResult](const QVariant &result) {
        if (guard && onResult)
            onResult(result);
    });
}

void closePage(QWidget *page, const QVariant &result)
{
    SafeNavigation::popOrReplace(page, QStringLiteral("/dashboard"), result);
}

} // namespace PolicyUi
