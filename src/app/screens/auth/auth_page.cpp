/*
 * Provides the page base class of the sign-in screen and the factory functions its views are
 * assembled from. A view builder creates a page, adds a top bar and a scrolling column, fills it
 * with labels, fields and buttons, and registers callbacks on the page. The refresh callbacks copy
 * state into the widgets whenever refresh() is called, while the open callbacks run once after the
 * page is first shown. Buttons can shrink their caption to stay on one line, with the fitted font
 * worked out anew at each painting.
 */
#include "screens/auth/auth_page.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// A caption as it reads: "&&" stands for one ampersand.
QString singleLineShownCaption(QString text)
{
    // The argument is a copy, so the button's own text is untouched. "Verify && Sign In" is
    // measured and drawn as "Verify & Sign In".
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

// Asks the style for the contents rectangle, so the border and padding of a style sheet are
// already taken off the width the caption has to fit.
QRect SingleLineLabelButton::labelArea() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QFont SingleLineLabelButton::labelFont() const
{
    return AuthPageParts::buildSingleLineButtonLabel(text(), font(), labelArea().width());
}

void SingleLineLabelButton::paintEvent(QPaintEvent *event)
{
    const QFont fitted = labelFont();
    // When the font did not have to shrink, the ordinary painting is used, so a caption that fits
    // looks like that of any other button.
    if (text().isEmpty() || fitted == font()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button without its label, then the label in the smaller font.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // With the text removed, the style draws only the background and border. Otherwise the caption
    // would appear twice, in the full size and the reduced one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setFont(fitted);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // Drawn without the mnemonic flag, an ampersand is printed as it stands, so the doubled ones
    // have to be reduced by hand first.
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, singleLineShownCaption(text()));
}

AuthPage::AuthPage(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    // A plain QWidget subclass ignores a background from a style sheet unless this is set. The
    // login views rely on it for rules such as "QWidget#loginView".
    setAttribute(Qt::WA_StyledBackground);
}

// Only stores the callback. Widgets filled by it stay blank until refresh() is called, and
// callbacks run in the order they were added.
void AuthPage::onRefresh(std::function<void()> refresher)
{
    m_refreshers.push_back(std::move(refresher));
}

void AuthPage::refresh()
{
    for (const auto &refresher : m_refreshers)
        refresher();
}

// For work that needs a visible page, such as setting the focus. An action added after the first
// opening has been handled is not run, as showEvent() acts only once.
void AuthPage::onOpen(std::function<void()> action)
{
    m_openActions.push_back(std::move(action));
}

void AuthPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before the timer is started, so hiding and showing the page again cannot queue the
    // actions twice. The timer lets the show event finish first, and having the page as its
    // context cancels it if the page is destroyed.
    m_opened = true;
    QTimer::singleShot(0, this, [this] {
        for (const auto &action : m_openActions)
            action();
    });
}

namespace AuthPageParts {

QVBoxLayout *scrollColumn(QWidget *page, int left, int top, int right, int bottom, const QString &background)
{
    // Reuses the page's vertical layout when there is one, so the scroll area lands below a top
    // bar added earlier. Otherwise a layout without margins is created.
    auto *outer = qobject_cast<QVBoxLayout *>(page->layout());
    if (!outer) {
        outer = Kit::column(page, {0, 0, 0, 0}, 0);
    }
    auto *scroll = Kit::scrollArea(page, QStringLiteral("pageScroll"), Kit::Scrolling::vertical);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("pageContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps this background from spreading to the widgets placed
    // inside. The scroll area gets the same colour so that no other shade shows around the
    // content.
    content->setStyleSheet(QStringLiteral("QWidget#pageContent { background: %1; }").arg(background));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border: none; }").arg(background));
    auto *column = Kit::column(content, {left, top, right, bottom}, 12);
    scroll->setWidget(content);
    // The stretch of 1 gives the scroll area all the height the top bar leaves.
    outer->addWidget(scroll, 1);
    return column;
}

// Adds a 64 px bar to the given layout. Without an onBack function there is no back button, and
// the result is null, so a caller passing none must not use it.
QPushButton *topBar(QVBoxLayout *into, QWidget *parent, std::function<void()> onBack, bool logo, bool dark)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("authTopBar"));
    bar->setFixedHeight(64);
    auto *row = Kit::row(bar, {8, 4, 8, 4});
    QPushButton *back = nullptr;
    if (onBack) {
        back = new QPushButton(bar);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setFixedSize(44, 44);
        back->setCursor(Qt::PointingHandCursor);
        back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; min-height: 0; padding: 0; }"
                                           "QPushButton:hover { background: rgba(15,23,42,0.06); border-radius: 22px; }"));
        auto *icon = new AuthGlyphIcon(AuthGlyph::arrowBack, dark ? QColor(Qt::white) : QColor(AppTheme::Palette::slate900), 24, back);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centres the 24 px arrow in the 44 px button: (44 - 24) / 2 = 10.
        icon->move(10, 10);
        QObject::connect(back, &QPushButton::clicked, bar, [onBack] { onBack(); });
    }
    // The left and right holders are both 48 px wide whether or not there is a back button, which
    // keeps the logo in the middle of the bar.
    auto *left = new QWidget(bar);
    left->setFixedWidth(48);
    auto *leftRow = Kit::row(left, {0, 0, 0, 0});
    if (back)
        leftRow->addWidget(back);
    row->addWidget(left);
    row->addStretch();
    if (logo)
        row->addWidget(AuthControls::brandLogo(dark, bar));
    row->addStretch();
    auto *right = new QWidget(bar);
    right->setFixedWidth(48);
    row->addWidget(right);
    into->addWidget(bar);
    return back;
}

QFont buildSingleLineButtonLabel(const QString &text, const QFont &font, int width)
{
    const QString shown = singleLineShownCaption(text);
    const qreal needed = QFontMetricsF(font).horizontalAdvance(shown);
    // The font is returned unchanged for an empty caption, one that already fits, or a button
    // without usable width, for which no size could be worked out.
    if (shown.isEmpty() || width <= 0 || needed <= width)
        return font;
    QFont fitted(font);
    // pixelSize() is -1 for a font set in points, so the unit in use is found first and kept
    // throughout.
    const bool pixels = font.pixelSize() > 0;
    qreal size = pixels ? font.pixelSize() : font.pointSizeF();
    // The first guess assumes that width grows in step with size: a 16 px caption needing 200 px
    // in a space of 140 starts at 11.2, which is set as 11.
    size = std::max<qreal>(1, size * width / needed);
    for (;;) {
        if (pixels)
            fitted.setPixelSize(std::max(1, int(size)));
        else
            fitted.setPointSizeF(size);
        // Real glyph widths do not scale exactly, so the guess is measured and lowered by 1 px or
        // half a point until it fits. Size 1 is accepted even if still too wide, which guarantees
        // that the loop ends.
        if (size <= 1 || QFontMetricsF(fitted).horizontalAdvance(shown) <= width)
            return fitted;
        size = std::max<qreal>(1, size - (pixels ? 1 : 0.5));
    }
}

QPushButton *filledButton(const QString &text, const QString &objectName, QWidget *parent, const QString &colour,
                          bool singleLineLabel)
{
    QPushButton *button = singleLineLabel ? new SingleLineLabelButton(buttonCaption(text), parent)
                                          : new QPushButton(buttonCaption(text), parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(54);
    button->setCursor(Qt::PointingHandCursor);
    // A caller's colour goes into the style sheet as it is, and an empty one selects the palette
    // blue. Both %1 markers below receive it, so a disabled button keeps its fill and only its
    // caption fades.
    const QString fill = colour.isEmpty() ? AppTheme::sheet(QStringLiteral("%blue600")) : colour;
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 16px; font-weight: 700;"
                                         " font-size: 16px; }"
                                         "QPushButton:disabled { background: %1; color: rgba(255,255,255,0.75); }")
                              .arg(fill));
    return button;
}

QPushButton *outlinedButton(const QString &text, const QString &objectName, QWidget *parent, bool singleLineLabel)
{
    QPushButton *button = singleLineLabel ? new SingleLineLabelButton(buttonCaption(text), parent)
                                          : new QPushButton(buttonCaption(text), parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(54);
    button->setCursor(Qt::PointingHandCursor);
    // The look comes from the theme role rather than from a sheet of its own, as the filled and
    // text buttons have.
    AppTheme::setRole(button, AppTheme::Role::secondaryButton);
    return button;
}

QPushButton *textButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(buttonCaption(text), parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %blue600; font-weight: 600;"
                                         " padding: 6px 8px; min-height: 0; }"
                                         "QPushButton:hover { background: rgba(37,99,235,0.08); border-radius: 10px; }"
                                         "QPushButton:disabled { color: %slate400; }")));
    return button;
}

QLabel *title(const QString &text, QWidget *parent, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("viewTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // sheet() runs before arg(), so the palette names are already replaced when %1 receives the
    // size; 24 gives "font-size: 24px".
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: %1px; font-weight: 800; color: %slate900; background: transparent;"))
                             .arg(pixelSize));
    return label;
}

QLabel *bodyText(const QString &text, QWidget *parent, bool centred)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 14px; color: %slate500; background: transparent;")));
    return label;
}

QLineEdit *codeField(const QString &objectName, const QString &hint, QWidget *parent, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMaxLength(maxLength);
    edit->setAlignment(Qt::AlignCenter);
    // Only a hint to on-screen keyboards. Letters can still be typed or pasted, so the code has to
    // be checked on submit, as verifyLoginOtp() does.
    edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    QFont font = edit->font();
    font.setPixelSize(26);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    edit->setFont(font);
    edit->setMinimumHeight(60);
    return edit;
}

QLineEdit *textField(const QString &objectName, const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(50);
    return edit;
}

// Returns the panel without adding it to a layout, which is left to the caller. The column to fill
// is handed back through `content`, which must not be null.
QWidget *sheetPanel(QWidget *parent, QVBoxLayout **content)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("sheetPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#sheetPanel { background: white; border-top-left-radius: 28px;"
                                        " border-top-right-radius: 28px; }"));
    auto *column = Kit::column(panel, {24, 28, 24, 28}, 12);
    *content = column;
    return panel;
}

void setButtonBusy(QPushButton *button, bool busy, const QString &label)
{
    // The spinner is created the first time the button becomes busy and found again by name later,
    // so repeated refreshes neither stack up spinners nor add a second layout.
    auto *spinner = button->findChild<AuthSpinner *>(QStringLiteral("buttonSpinner"));
    if (busy && !spinner) {
        spinner = new AuthSpinner(Qt::white, 22, button);
        spinner->setObjectName(QStringLiteral("buttonSpinner"));
        auto *layout = Kit::row(button, {0, 0, 0, 0});
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }
    if (spinner)
        spinner->setVisible(busy);
    // The caption is emptied while busy so that it does not show behind the spinner. The label has
    // to be passed on each call, as this is what brings the caption back.
    button->setText(busy ? QString() : buttonCaption(label));
    button->setProperty("busy", busy);
}

// The countdown label starts empty. The caller keeps the returned pair and passes it to
// showResendCountdown() to set both parts.
ResendRow resendRow(QVBoxLayout *into, QWidget *page)
{
    auto *row = new QHBoxLayout;
    ResendRow parts;
    parts.resend = textButton(QStringLiteral("Resend Code"), QStringLiteral("resendCodeButton"), page);
    parts.countdown = new QLabel(page);
    parts.countdown->setObjectName(QStringLiteral("resendCountdownLabel"));
    parts.countdown->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 13px;")));
    row->addWidget(parts.resend);
    row->addStretch();
    row->addWidget(parts.countdown);
    into->addLayout(row);
    return parts;
}

// The two parts take turns: at 30 the button is disabled and the label reads "Resend in 30s", at 0
// the button is enabled and the label is hidden.
void showResendCountdown(const ResendRow &row, int seconds)
{
    row.resend->setEnabled(seconds == 0);
    row.countdown->setText(seconds > 0 ? QStringLiteral("Resend in") + QStringLiteral(" %1").arg(seconds) + QStringLiteral("s") : QString());
    row.countdown->setVisible(seconds > 0);
}

} // namespace AuthPageParts
