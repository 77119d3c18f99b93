// The modal document viewer and the fallback card of a document that is not a picture.
#include "screens/admin/admin_review_components.h"

#include "platform/clipboard.h"
#include "screens/admin/document_preview_widgets.h"
#include "services/admin/review_rules.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>


namespace {

// The viewer's dark body: at most 960 x 780.
class DocumentViewerBody : public QFrame
{
public:
    using QFrame::QFrame;
    // A fixed preference instead of the one QFrame would take from its layout, so the hint stays
    // the same when the picture or the fallback card replaces the loading ring. The width matches
    // desktopMaxWidth below; change the two together.
    QSize sizeHint() const override { return {960, 780}; }
};

QPushButton *viewerButton(const QString &text, const QString &icon, QWidget *parent, const QString &objectName)
{
    auto *b = new QPushButton(buttonCaption(text), parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(AppIcon::icon(icon, 15, QColor(AppTheme::Palette::slate200)));
    b->setIconSize(QSize(15, 15));
    b->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %slate800; color: %slate200; border: 1px solid %slate700;"
                                    " border-radius: 8px; padding: 6px 10px; font-size: 12px; font-weight: 600;"
                                    " min-height: 0; }"
                                    "QPushButton:hover { background: %slate700; }")));
    return b;
}

QPushButton *viewerGreenButton(const QString &text, QWidget *parent, const QString &objectName)
{
    auto *b = new QPushButton(buttonCaption(text), parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(AppIcon::icon(QStringLiteral("open_in_new"), 16, Qt::white));
    b->setIconSize(QSize(16, 16));
    b->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: %white; border: none; border-radius: 10px;"
                                    " padding: 10px 16px; font-size: 13px; font-weight: 700; min-height: 0; }")));
    return b;
}

// Shows a path in one of two ways: with maxLines 1 it is shortened to one line and the tooltip
// holds the full text; with more it wraps inside a height limit.
QLabel *viewerMono(const QString &text, QWidget *parent, const QString &objectName, int maxLines)
{
    QLabel *label = ReviewUi::monoLabel(text, 12, 400, AppTheme::Palette::slate300, parent, objectName);
    const QFont mono = label->font();
    if (maxLines == 1) {
        label->setWordWrap(false);
        // Cutting in the middle keeps both the start of the path and the file name at its end. The
        // 700 px is a fixed width, not the label's own, so the text is not shortened anew when the
        // dialog is resized.
        label->setText(QFontMetrics(mono).elidedText(text, Qt::ElideMiddle, 700));
        label->setToolTip(text);
    } else {
        // With a line spacing of 15, two lines give a limit of 34 px; further lines are cut off,
        // so a long path cannot stretch the card.
        label->setMaximumHeight(QFontMetrics(mono).lineSpacing() * maxLines + 4);
        label->setWordWrap(true);
    }
    return label;
}

// A dark rounded panel named `objectName`, at most `maxWidth` px wide.
QFrame *darkPanel(const QString &objectName, int maxWidth, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(objectName);
    panel->setMaximumWidth(maxWidth);
    // The name is filled in before AppTheme::sheet resolves the colours. QString::arg replaces
    // only numbered markers, so %night800 and %slate800 pass through it untouched.
    panel->setStyleSheet(AppTheme::sheet(
        QStringLiteral("#%1 { background: %night800; border: 1px solid %slate800; border-radius: 14px; }").arg(objectName)));
    return panel;
}

// The document panel: the PDF mark, the title and the button that opens it outside.
QWidget *viewerDocumentPanel(const QString &title, const QString &path, QWidget *parent)
{
    QFrame *panel = darkPanel(QStringLiteral("viewerDocumentPanel"), 520, parent);
    auto *column = Kit::column(panel, {24, 24, 24, 24}, 10);
    column->addWidget(AppIcon::label(QStringLiteral("picture_as_pdf"), 56, QColor(AppTheme::Palette::red500), panel), 0,
                      Qt::AlignHCenter);
    QLabel *heading = ReviewUi::label(title, 16, 700, AppTheme::Palette::white, panel, QStringLiteral("viewerDocumentTitle"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    QLabel *line = ReviewUi::label(QStringLiteral("Regulatory Evidence Document (PDF)"), 12, 500, AppTheme::Palette::slate400, panel);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    QPushButton *open = viewerGreenButton(QStringLiteral("Open & Inspect PDF in Browser / Viewer"), panel,
                                          QStringLiteral("viewerOpenPdf"));
    QObject::connect(open, &QPushButton::clicked, panel, [path, panel] { launchDocumentUrl(path, panel); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    return panel;
}

} // namespace

// Card for a document that is not drawn as a picture: a badge, the title, the path and either an
// open button or a line saying the file is on record. It serves the viewer in two places, as the
// failure widget of a web picture and, built with a null parent, as an item in the zoom view.
QWidget *buildDocumentFallbackView(const QString &title, const QString &path, QWidget *parent)
{
    QFrame *card = darkPanel(QStringLiteral("documentFallbackView"), 500, parent);
    auto *column = Kit::column(card, {22, 22, 22, 22}, 10);
    // Looks for ".pdf" anywhere and in either case, so "scan.PDF?page=2" counts although it does
    // not end in the extension. The result sets only the badge's icon and colours; whether the
    // viewer shows its PDF panel is decided apart from this, by viewerShowsDocument.
    const bool pdf = path.toLower().contains(QLatin1String(".pdf"));
    auto *badge = new QFrame(card);
    badge->setObjectName(QStringLiteral("fallbackBadge"));
    badge->setFixedSize(56, 56);
    // A radius of 28 on a 56 px square makes the badge a circle.
    badge->setStyleSheet(QStringLiteral("#fallbackBadge { background: %1; border-radius: 28px; }")
                             .arg(pdf ? QStringLiteral("rgba(239, 68, 68, 40)") : QStringLiteral("rgba(34, 197, 94, 40)")));
    auto *badgeLayout = Kit::column(badge, {0, 0, 0, 0});
    badgeLayout->addWidget(AppIcon::label(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("description"), 28,
                                          pdf ? QColor(AppTheme::Palette::red500) : QColor(AppTheme::Palette::green500), badge),
                           0, Qt::AlignCenter);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *heading = ReviewUi::label(title, 15, 700, AppTheme::Palette::white, card, QStringLiteral("fallbackTitle"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *pathBox = Kit::styledFrame(card, QStringLiteral("fallbackPathBox"), AppTheme::sheet(QStringLiteral("#fallbackPathBox { background: %night900; border-radius: 8px; }")));
    auto *pathLayout = Kit::column(pathBox, {10, 8, 10, 8});
    pathLayout->addWidget(viewerMono(path, pathBox, QStringLiteral("fallbackPath"), 2));
    column->addWidget(pathBox);
    // The open button depends on the address and not on the pdf flag, so a PDF with a path that is
    // no web address still gets the text line.
    if (ReviewRules::isWebAddress(path)) {
        QPushButton *open = viewerGreenButton(QStringLiteral("Open & Inspect Document"), card,
                                              QStringLiteral("fallbackOpenDocument"));
        QObject::connect(open, &QPushButton::clicked, card, [path, card] { launchDocumentUrl(path, card); });
        column->addWidget(open, 0, Qt::AlignHCenter);
    } else {
        QLabel *line = ReviewUi::label(QStringLiteral("Uploaded evidence file on record for regulatory inspection."), 12,
                                       500, AppTheme::Palette::slate400, card, QStringLiteral("fallbackOnRecord"));
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
    }
    return card;
}

// Opens the viewer and finishes once the awaited modal call does. The title and path are taken by
// value because references to the caller's strings could dangle after the coroutine suspends. A
// null context ends it without opening anything.
QCoro::Task<> openDocumentViewerDialog(QWidget *context, QString title, QString rawPath)
{
    if (!context)
        co_return;
    // Blanks around the path are dropped first, so a path of spaces is handled as missing in the
    // header, the body and the footer alike.
    const QString path = rawPath.trimmed();
    const bool web = ReviewRules::isWebAddress(path);
    const bool document = ReviewRules::viewerShowsDocument(title, path);
    // The opener can be destroyed while the dialog is up; the tracked pointer then turns null and
    // the copy button skips its message.
    QPointer<QWidget> opener(context);

    ResponsiveModalOptions options;
    options.desktopMaxWidth = 960;
    options.expandBody = false;
    // A dialog at every width, closed by its close button or a tap beside it.
    options.alwaysDialog = true;
    options.dialogWindowMargin = 24;
    // Builds the dialog's content when the modal helper asks for it. The strings and flags are
    // captured by value, so the slots made inside can copy them and keep working after the builder
    // has returned.
    ResponsiveModal::BodyBuilder body = [title, path, web, document, opener](ResponsiveModal *modal) -> QWidget * {
        modal->setObjectName(QStringLiteral("documentViewerModal"));
        modal->card()->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#modalDialogCard, QFrame#modalSheetCard { background: %slate900;"
                                                    " border-radius: 16px; }")));
        auto *frame = new DocumentViewerBody;
        frame->setObjectName(QStringLiteral("documentViewer"));
        frame->setStyleSheet(AppTheme::sheet(QStringLiteral("#documentViewer { background: %slate900; border-radius: 16px; }")));
        auto *column = Kit::column(frame, {0, 0, 0, 0}, 0);

        auto *header = Kit::styledFrame(frame, QStringLiteral("viewerHeader"), AppTheme::sheet(QStringLiteral("#viewerHeader { background: transparent; border-bottom: 1px solid %slate800; }")));
        auto *row = Kit::row(header, {16, 12, 12, 12}, 8);
        row->addWidget(AppIcon::label(document ? QStringLiteral("picture_as_pdf") : QStringLiteral("qr_scanner"), 20,
                                      document ? QColor(AppTheme::Palette::red500) : QColor(AppTheme::Palette::green500), header));
        QLabel *heading = ReviewUi::label(title, 15, 700, AppTheme::Palette::white, header, QStringLiteral("viewerTitle"));
        heading->setWordWrap(false);
        heading->setMinimumWidth(80);
        // The Ignored policy keeps a long title from widening the header: the label takes the
        // width left over through its stretch, but no less than 80 px. The text itself is cut at a
        // fixed 420 px.
        heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        heading->setText(QFontMetrics(heading->font()).elidedText(title, Qt::ElideRight, 420));
        row->addWidget(heading, 1);
        if (web) {
            QPushButton *open = viewerButton(QStringLiteral("Open in new tab / browser"), QStringLiteral("open_in_new"),
                                             header, QStringLiteral("viewerOpenBrowser"));
            QObject::connect(open, &QPushButton::clicked, frame, [path, frame] { launchDocumentUrl(path, frame); });
            row->addWidget(open);
        }
        if (!path.isEmpty()) {
            QPushButton *copy = viewerButton(QStringLiteral("Copy path / URL"), QStringLiteral("content_copy"), header,
                                             QStringLiteral("viewerCopyPath"));
            QObject::connect(copy, &QPushButton::clicked, frame, [path, opener] {
                Clipboard::current().setText(path);
                // The message is shown on the widget that opened the dialog, not on the dialog,
                // hence the check that it still exists.
                if (opener)
                    AppSnackBar::showMessage(opener, QStringLiteral("Document path/URL copied to clipboard."),
                                             std::chrono::milliseconds(4000));
            });
            row->addWidget(copy);
        }
        QToolButton *close = ReviewUi::iconButton(QStringLiteral("close"), 18, QColor(AppTheme::Palette::slate200),
                                                  QStringLiteral("Close"), QStringLiteral("viewerClose"), header);
        // The slot tracks the modal instead of holding a bare pointer, so a click that arrives
        // once the modal is gone does nothing.
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(close, &QToolButton::clicked, frame, [guard] {
            if (guard)
                guard->dismiss();
        });
        row->addWidget(close);
        column->addWidget(header);

        auto *bodyArea = new QWidget(frame);
        bodyArea->setObjectName(QStringLiteral("viewerBody"));
        auto *bodyLayout = Kit::column(bodyArea, {16, 16, 16, 16});
        // The order of the tests matters: an empty path gets the plain message even if
        // viewerShowsDocument also answered true, so the PDF panel is not built without a path to
        // open.
        if (path.isEmpty()) {
            QLabel *none = ReviewUi::label(QStringLiteral("No document uploaded for this requirement."), 14, 600,
                                           AppTheme::Palette::slate300, bodyArea, QStringLiteral("viewerNoDocument"));
            none->setAlignment(Qt::AlignCenter);
            bodyLayout->addWidget(none, 1);
        } else if (document) {
            bodyLayout->addStretch(1);
            bodyLayout->addWidget(viewerDocumentPanel(title, path, bodyArea), 0, Qt::AlignHCenter);
            bodyLayout->addStretch(1);
        } else {
            auto *zoom = new ZoomableDocumentView(bodyArea);
            bodyLayout->addWidget(zoom, 1);
            // For a web address the loader and the zoom view share the body, one visible at a
            // time, and a hidden widget takes no room in the layout. On success the zoom view
            // takes over; on failure the loader stays and holds the fallback card itself.
            if (web) {
                // The ring while the picture loads; the fallback card when it cannot be.
                auto *loading = new EvidenceImageView(
                    [title, path](QWidget *p) { return buildDocumentFallbackView(title, path, p); }, bodyArea);
                loading->setObjectName(QStringLiteral("viewerImageLoader"));
                bodyLayout->addWidget(loading, 1);
                QPointer<ZoomableDocumentView> zoomGuard(zoom);
                QPointer<EvidenceImageView> loadingGuard(loading);
                zoom->hide();
                QObject::connect(loading, &EvidenceImageView::imageLoaded, frame, [zoomGuard, loadingGuard](const QImage &image) {
                    if (!zoomGuard || !loadingGuard)
                        return;
                    // The loader is hidden first so that the zoom view can have the full height.
                    // showImage fits the picture to the viewport as it is at that moment, and the
                    // view's resizeEvent fits it again once the layout has settled.
                    loadingGuard->hide();
                    zoomGuard->show();
                    zoomGuard->showImage(image);
                });
                // Loading starts after imageLoaded is connected, so the signal cannot be missed
                // however soon the picture arrives.
                loading->loadUrl(path);
            } else {
                // A path that is not a web address is not loaded here; its fallback card goes into
                // the zoom view and can be zoomed and dragged like a picture. The parent is null
                // because QGraphicsScene::addWidget accepts only a widget without one.
                zoom->showWidget(buildDocumentFallbackView(title, path, nullptr));
            }
        }
        column->addWidget(bodyArea, 1);

        auto *footer = Kit::styledFrame(frame, QStringLiteral("viewerFooter"), AppTheme::sheet(QStringLiteral("#viewerFooter { background: transparent; border-top: 1px solid %slate800; }")));
        auto *foot = Kit::row(footer, {16, 10, 16, 10}, 8);
        foot->addWidget(AppIcon::label(QStringLiteral("info"), 14, QColor(AppTheme::Palette::slate400), footer));
        // A single elided line keeps the footer at one height for any length of path.
        foot->addWidget(viewerMono(path.isEmpty() ? QStringLiteral("Missing Document Evidence") : path, footer,
                                   QStringLiteral("viewerFooterPath"), 1),
                        1);
        foot->addWidget(ReviewUi::label(QStringLiteral("Pinch / Scroll to Zoom (0.5x - 5x)"), 11, 500, AppTheme::Palette::slate500, footer,
                                        QStringLiteral("viewerZoomHint")));
        column->addWidget(footer);
        return frame;
    };
    // The builder and options are locals of the coroutine, so they stay alive in its frame for as
    // long as the modal call is awaited.
    co_await DesktopModalHelper::showResponsiveModal(context, body, options);
}
