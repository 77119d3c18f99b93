#pragma once

#include "screens/admin/review_document_list.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QVariantMap>
#include <QtGui/qrgb.h>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class BusySpinner;

// What the five review screens share: the row under review, the close rule (the review
// pane's callback with the changed flag, or popping the page with true after a decision),
// the white top bar, a centred scrolling body and the decision bar, whose buttons give way
// to a progress ring and whose note is disabled while a decision is sent.
class AdminReviewPage : public QWidget
{
    Q_OBJECT
public:
    using CloseCallback = std::function<void(bool changed)>;

    AdminReviewPage(AppState &state, QVariantMap application, CloseCallback onClose, QWidget *parent);

    const QVariantMap &application() const { return m_application; }
    bool isSubmitting() const { return m_submitting; }
    bool inPane() const { return bool(m_onClose); }
    // Leaves the review: the pane's callback (clearing the busy state first), else the page
    // pops, with true when a decision was recorded.
    void closeReview(bool changed = false);
    QPlainTextEdit *noteField() const { return m_note; }

protected:
    struct TopBar {
        QString backTooltip;
        QString icon;
        QRgb tileTint = AppTheme::Palette::green50;
        QRgb iconColor = AppTheme::Palette::green700;
        QString title;
        QString status;
        QString subtitle;
    };
    QFrame *buildTopBar(const TopBar &bar);
    // The scrolling body: a column at most `maxWidth` wide, centred.
    QVBoxLayout *buildBody(QVBoxLayout *page, int maxWidth, QScrollArea **scroll = nullptr);
    struct DecisionBar {
        QStringList remarks;
        QString noteLabel;
        QString noteHint;
        int noteLines = 1;
        bool wrapRemarksWhenWide = false;
        bool noteBesideButtons = false;
        int maxWidth = 1000;
    };
    // The decision bar's usual buttons: an outlined "Cancel" named `prefix` + "Cancel" that
    // leaves the review, a red `rejectText` (in `rejectFill`) named `prefix` + "Reject" and a
    // green `approveText` named `approveName`. The caller connects the two decisions.
    struct DecisionButtons {
        QPushButton *cancel = nullptr;
        QPushButton *reject = nullptr;
        QPushButton *approve = nullptr;
    };
    DecisionButtons buildDecisionButtons(const QString &prefix, const QString &rejectText, const QString &approveText,
                                         const QString &approveName, QRgb rejectFill = AppTheme::Color::dangerButton);
    // The decision bar with its buttons; returns the row the buttons sit in.
    QFrame *buildDecisionBar(QVBoxLayout *page, const DecisionBar &bar, const QList<QPushButton *> &buttons);
    void setSubmitting(bool submitting);
    QString noteText() const;
    // The note as a decision sends it: none when blank.
    std::optional<QString> sentNote() const;
    // A decision other than the verifying one needs an explanatory note of three characters
    // or more; without one this says so and returns false.
    bool hasExplanatoryNote(const QString &decision, const QString &verifyingDecision = QStringLiteral("verified"));
    // Sends a decision under the busy state. A failure shows `failurePrefix` with its text
    // and leaves the review open with its note; success shows `successText` and closes the
    // review with true. `send` is kept alive until its call has finished.
    QCoro::Task<> sendDecision(std::function<QCoro::Task<QVariantMap>()> send, QString failurePrefix, QString successText,
                               QRgb successColor);

    AppState &m_state;
    QVariantMap m_application;
    CloseCallback m_onClose;
    bool m_submitting = false;

private:
    QPlainTextEdit *m_note = nullptr;
    QWidget *m_buttons = nullptr;
    BusySpinner *m_ring = nullptr;
};

// A review page with the compliance documents of an application of `category` ("exporter",
// "processor"): their list, a document's inspection link and the verdict on one.
class DocumentReviewPage : public AdminReviewPage
{
    Q_OBJECT
public:
    QCoro::Task<> copyInspectionLink(QVariantMap document);
    QCoro::Task<> reviewDocument(int row, bool verified);
    const QList<QVariantMap> &documents() const { return m_documents->documents(); }
    bool documentsLoaded() const { return m_documents->isLoaded(); }

protected:
    DocumentReviewPage(AppState &state, QVariantMap application, CloseCallback onClose, QString category,
                       QWidget *parent);
    // Makes the list from `setup`; its tiles copy their inspection links here.
    void makeDocumentList(ReviewDocumentList::Setup setup);

    ReviewDocumentList *m_documents = nullptr;

private:
    QString m_category;
};

// The quick remark chips of a decision bar: one sideways-scrolling row, or wrapping lines
// while the bar is at least 768 px wide (when asked to).
class ReviewRemarkChips : public QWidget
{
    Q_OBJECT
public:
    ReviewRemarkChips(const QList<QPushButton *> &chips, bool wrapWhenWide, QWidget *parent);
    bool isWrapping() const { return m_wrapping; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool wrap);

    QList<QPushButton *> m_chips;
    bool m_wrapWhenWide;
    bool m_wrapping = false;
    QWidget *m_flow = nullptr;
    QScrollArea *m_row = nullptr;
    QWidget *m_rowContent = nullptr;
};
