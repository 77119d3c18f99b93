#pragma once

#include <QtCore/QList>
#include <QtWidgets/QStackedWidget>

#include <exception>
#include <functional>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// Pieces the manager's desk screens of the processing floor (workbench, quarantined
// coffee, processor registration, compliance documents, notifications) build from.
namespace ProcessorDesk {

// A plain-text label in the given pixel size, weight and colour ("#0F172A").
QLabel *label(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent);
// A white rounded card with a light border.
QFrame *card(const char *name, QWidget *parent);
// A vertical scroll area without a frame whose content resizes with it.
QScrollArea *scrollArea(const char *name, QWidget *parent);
// Lets `area` be pulled down to refresh (PullToRefresh: a drag past its top, wheeling on
// past it three notches) or F5 runs `refresh`, which ends the gesture at once. The area
// stays scrollable however short its content is.
void enablePullToRefresh(QScrollArea *area, std::function<void()> refresh);
// Lays `cards` out in `columns` columns side by side, `gap` apart, card i in column
// i mod n, each column stacked from the top; the box replaces what `host` held.
void dealColumns(QWidget *host, const QList<QWidget *> &cards, int columns, int gap);

// The three faces of a screen's load: a centred progress indicator while it runs, an error
// card with the failure's text and Retry when it failed, and the content when it is done.
class LoadPages : public QStackedWidget
{
    Q_OBJECT
public:
    explicit LoadPages(const char *name, QWidget *parent = nullptr);

    void showLoading();
    // The content page (set once); shown by showContent.
    void setContent(QWidget *content);
    void showContent();
    void showFailure(const QString &heading, const std::exception_ptr &error, std::function<void()> retry);

    bool isShowingFailure() const;
    QWidget *loadingPage() const { return m_loading; }
    QWidget *failurePage() const { return m_failure; }

private:
    QWidget *m_loading;
    QWidget *m_failure;
    QVBoxLayout *m_failureColumn;
    QWidget *m_content = nullptr;
};

} // namespace ProcessorDesk
