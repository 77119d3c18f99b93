/*
 * Builds the labels, fields, buttons and banner that lot dialogs are put together from, with their
 * style sheets. Most builders return a widget that has a parent but no place in a layout yet,
 * which is the caller's part; handoverFields and dialogHeader instead fill the column they are
 * given. Object names matter beyond styling: the banner's text and a button's progress ring are
 * found again by name, which lets setBanner and setWorking do without state of their own.
 */
#include "screens/aggregator/lots/lot_form_widgets.h"

#include "services/dispatch/dispatch_error_text.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit_buttons.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QIcon>
#include <QtGui/QTextDocument>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace LotForm {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // By default QLabel guesses whether its text is markup; plain text shows characters such as
    // "<" as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 12px; font-weight: 700; background: transparent;")));
    return label;
}

// The name becomes the object name and is read as Latin-1. The colour goes into the sheet as it
// stands, so it has to be a valid style sheet colour.
QLabel *text(const QString &value, const char *name, QWidget *parent, int px, const char *colour, bool bold)
{
    auto *label = new QLabel(value, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;").arg(QLatin1String(colour)).arg(px));
    // The sheet above sets no weight, so bold is put on the font.
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLineEdit *line(const QString &hint, const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(42);
    edit->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit { background: %slate50; border: 1.2px solid %slate200; border-radius: 12px;"
                                       " padding: 0 12px; font-size: 14px; color: %slate900; }"
                                       "QLineEdit:focus { border: 2px solid %green500; }"
                                       "QLineEdit:disabled { color: %slate400; }")));
    return edit;
}

QPlainTextEdit *lines(const QString &hint, const char *name, int rows, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    // Tab moves on to the next field instead of typing a tab character.
    edit->setTabChangesFocus(true);
    // Room for the given rows plus 24 px around them: 2 rows with a line spacing of 17 px give 2 *
    // 17 + 24 = 58 px. The height is fixed, so longer text scrolls.
    edit->setFixedHeight(rows * edit->fontMetrics().lineSpacing() + 24);
    edit->setStyleSheet(AppTheme::sheet(QStringLiteral("QPlainTextEdit { background: %slate50; border: 1.2px solid %slate200;"
                                       " border-radius: 12px; padding: 4px 8px; font-size: 14px; }"
                                       "QPlainTextEdit:focus { border: 2px solid %green500; }")));
    return edit;
}

// Starts as a fixed field of minRows and refits itself whenever the document's size changes.
// minRows must not exceed maxRows, as std::clamp requires. The lambda holds the field's raw
// pointer, which is sound because the field is also the context of the connection.
QPlainTextEdit *growingLines(const QString &hint, const char *name, int minRows, int maxRows, QWidget *parent)
{
    QPlainTextEdit *edit = lines(hint, name, minRows, parent);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto fit = [edit, minRows, maxRows] {
        // Measured in the field's own font, once its style sheet has set it.
        edit->ensurePolished();
        // With limits 2 and 5 and a line spacing of 17 px, 3 lines give 3 * 17 + 24 = 75 px, while
        // 7 lines stop at 5 rows, 109 px, and scroll.
        const int held = std::max(1, edit->document()->lineCount());
        const int rows = std::clamp(held, minRows, maxRows);
        const int height = rows * edit->fontMetrics().lineSpacing() + 24;
        // Resizing can lay the document out again and bring the signal back, so nothing is set
        // when the height is already right. The minimum is compared too, because a height that
        // merely happens to match is not yet fixed.
        if (edit->height() != height || edit->minimumHeight() != height)
            edit->setFixedHeight(height);
        // The bar stays off while the text fits, so it cannot flicker in and take width from the
        // lines during growth.
        edit->setVerticalScrollBarPolicy(held > maxRows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    };
    // The plain-text layout measures its document in lines, wrapped ones included.
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit,
                     [fit](const QSizeF &) { fit(); });
    // The signal reports changes alone, so the first fit is made by hand.
    fit();
    return edit;
}

// The disabled rule is needed because the plain background would otherwise hold for a disabled
// button as well.
QString primaryStyle()
{
    return AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; border: none; border-radius: 12px;"
                          " padding: 0 18px; font-weight: 700; font-size: 14px; }"
                          "QPushButton:hover { background: %green800; }"
                          "QPushButton:disabled { background: %slate400; }"));
}

QPushButton *primary(const QString &value, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(value, parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(42);
    button->setStyleSheet(primaryStyle());
    return button;
}

// Swaps the button's icon for a spinner and back. The ring is made on first use and afterwards
// just shown or hidden; the icon waits in a dynamic property meanwhile. Passing false without an
// earlier true changes nothing. Enabling or disabling the button is left to the caller.
void setWorking(QPushButton *button, bool working)
{
    auto *ring = button->findChild<BusySpinner *>(QStringLiteral("buttonProgressRing"), Qt::FindDirectChildrenOnly);
    if (working) {
        // Saved before the icon is cleared, and just once: after true, true, false the original
        // icon returns, because the second true finds the property set and does not store the
        // blank one. A button without an icon stores an empty QIcon, which is still a valid
        // variant.
        if (!button->property("kvIdleIcon").isValid())
            button->setProperty("kvIdleIcon", button->icon());
        button->setIcon(QIcon());
        if (!ring) {
            // A widget holds one layout, so the button must not have one of its own. It is made
            // together with the ring, hence once per button.
            auto *inside = Kit::row(button, {16, 0, 16, 0});
            ring = new BusySpinner(16, Qt::white, button);
            ring->setObjectName(QStringLiteral("buttonProgressRing"));
            inside->addWidget(ring, 0, Qt::AlignVCenter);
            inside->addStretch(1);
        }
        ring->show();
        return;
    }
    if (ring)
        ring->hide();
    const QVariant idle = button->property("kvIdleIcon");
    if (idle.isValid()) {
        button->setIcon(idle.value<QIcon>());
        // An invalid variant removes the property, so the next working phase saves whatever icon
        // the button has then.
        button->setProperty("kvIdleIcon", QVariant());
    }
}

QPushButton *secondary(const QString &value, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(value, parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(42);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %slate700; border: 1px solid %slate300;"
                                         " border-radius: 12px; padding: 0 18px; font-weight: 600; font-size: 14px; }"
                                         "QPushButton:disabled { color: %slate400; }")));
    return button;
}

// The content is moved into the scroll area, which owns it from then on; callers place the
// returned area, not the content. The area and its viewport paint no background, so what lies
// behind shows through.
QWidget *scrolling(QWidget *content, QWidget *parent)
{
    auto *area = Kit::scrollArea(parent, QStringLiteral("lotDialogScroll"), Kit::Scrolling::vertical);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    content->setParent(area);
    area->setWidget(content);
    return area;
}

QToolButton *iconButton(const QString &icon, const QString &tip, const char *name, QWidget *parent)
{
    QToolButton *button = Kit::toolIconButton(icon, 18, QColor(AppTheme::Palette::slate700), tip,
                                              QLatin1String(name), parent);
    button->setFixedSize(32, 32);
    return button;
}

QWidget *banner(const char *name, QWidget *parent)
{
    // QLabel is itself a QFrame, so a rule for plain QFrame would draw the border around the icon
    // and text as well. The selector names this frame, and the same name must therefore go to both
    // places.
    auto *box = Kit::styledFrame(parent, QLatin1String(name), AppTheme::sheet(QStringLiteral("QFrame#%1 { background: %red50; border: 1px solid %red300; border-radius: 12px; }"))
                           .arg(QLatin1String(name)));
    auto *row = Kit::row(box, {12, 10, 12, 10}, 10);
    row->addWidget(AppIcon::label(QStringLiteral("warning"), 18, QColor(AppTheme::Palette::red600), box), 0, Qt::AlignTop);
    auto *label = text(QString(), "bannerText", box, 13, AppTheme::Css::red700);
    row->addWidget(label, 1);
    // Hidden until setBanner gives it a text.
    box->setVisible(false);
    return box;
}

// The text decides visibility: an empty one hides the banner, anything else shows it.
void setBanner(QWidget *banner, const QString &value)
{
    if (auto *label = banner->findChild<QLabel *>(QStringLiteral("bannerText")))
        label->setText(value);
    banner->setVisible(!value.isEmpty());
}

// Adds the captions, hints and fields to the column in reading order and returns the fields for
// the caller to read. Nothing is checked here; whether a reason and reference are needed is for
// the caller to decide.
HandoverFields handoverFields(QVBoxLayout *column, QWidget *parent)
{
    HandoverFields fields;
    column->addWidget(caption(QStringLiteral("Handover Notes (Optional)"), parent));
    fields.notes = lines(QStringLiteral("Enter processing batch instructions or handover observations..."), "handoverNotes", 2,
                         parent);
    column->addWidget(fields.notes);
    column->addWidget(caption(QStringLiteral("Manager Override Reason"), parent));
    column->addWidget(text(QStringLiteral("Required only when manager is covering Reception duty."), "handoverReasonNote",
                           parent, 12, AppTheme::Css::slate500));
    fields.reason = lines(QStringLiteral("Reason for duty coverage override..."), "handoverReason", 2, parent);
    column->addWidget(fields.reason);
    column->addWidget(caption(QStringLiteral("Signed Handover Note Reference"), parent));
    column->addWidget(text(QStringLiteral("Required for manager override verification."), "handoverReferenceNote", parent,
                           12, AppTheme::Css::slate500));
    fields.reference = line(QStringLiteral("e.g. HND-2026-9821"), "handoverReference", parent);
    column->addWidget(fields.reference);
    return fields;
}

// Adds icon, titles and close button as one row. The names argument is a prefix: "editLot" gives
// editLotTitle, editLotSubtitle and editLotClose. The returned close button is not connected to
// anything, so the caller has to do that.
QToolButton *dialogHeader(QVBoxLayout *column, const QString &icon, QRgb tone, const QString &title,
                          const QString &subtitle, const QString &names, QWidget *dialog)
{
    auto *header = Kit::row(nullptr, 12);
    header->addWidget(ModalLook::titleIcon(icon, QColor(tone), 40, dialog), 0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    QLabel *titleLabel = ModalLook::title(title, dialog);
    titleLabel->setObjectName(names + QStringLiteral("Title"));
    titles->addWidget(titleLabel);
    // The Latin-1 bytes are a temporary that lasts until the end of this statement, long enough
    // because text() turns them into the object name before it returns.
    titles->addWidget(text(subtitle, (names + QStringLiteral("Subtitle")).toLatin1().constData(), dialog, 13,
                           AppTheme::Css::slate500));
    header->addLayout(titles, 1);
    QToolButton *close = ModalLook::closeButton(QStringLiteral("Close"), dialog);
    close->setObjectName(names + QStringLiteral("Close"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    return close;
}

// Drops a leading "Bad state: ", 11 characters, which is what mid(11) skips: "Bad state: Lot is
// closed" becomes "Lot is closed". The match is case-sensitive, and other messages pass unchanged.
QString errorText(const std::exception_ptr &error)
{
    QString text = DispatchErrorText::message(error);
    if (text.startsWith(QLatin1String("Bad state: ")))
        text = text.mid(11);
    return text;
}

} // namespace LotForm
