#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class AppState;
class QFrame;
class QScrollArea;
class QVBoxLayout;

// A facility page listing the rows of one load: the white top bar, a scrolling column the
// page fills in render(), and a numbered load of which only the newest reply applies. A
// failed load keeps the rows shown before it and says what went wrong.
class StaffRowsPage : public QWidget
{
    Q_OBJECT
public:
    enum class Phase { loading, failed, loaded };
    Phase phase() const { return m_phase; }
    const QList<QVariantMap> &rows() const { return m_rows; }

    void reload();

protected:
    StaffRowsPage(AppState &state, const QString &objectName, const QString &title, QWidget *parent);

    // The rows, read from the backend; an exception is the failure shown.
    virtual QCoro::Task<QList<QVariantMap>> fetchRows() = 0;
    // The failure's line after the page's own words: the classification's message of a
    // failed read (UserErrorText::loadMessage).
    virtual QString failureText(const std::exception_ptr &failure) const;
    virtual void render() = 0;

    // Fills the column for the loading and failed phases (a spinner; the failure's icon,
    // `failurePrefix` + its text and, when `retry` is named and reading again can mend the
    // failure, "Retry"; a refusal of the account or of the build offers none), named from
    // the page's own names; returns false while the rows are loaded, for the page to draw them.
    struct LoadStateNames {
        QString spinner;
        QString error;
        QString retry;
        QString failurePrefix;
    };
    bool renderLoadState(const LoadStateNames &names);
    // Clears the column and returns the widget its cards belong to.
    QWidget *clearBody();

    QFrame *topBar() const { return m_topBar; }
    // Pulling the list down runs the reload; the gesture ends at once and does not wait
    // for the load. Pages whose Part offers the pull call it once, when they are built.
    void enablePullToRefresh();

    AppState &m_state;
    QList<QVariantMap> m_rows;
    QString m_failure;
    QVBoxLayout *m_body = nullptr;

private:
    QCoro::Task<> load(int generation);

    Phase m_phase = Phase::loading;
    bool m_retryMends = true;
    int m_generation = 0;
    QFrame *m_topBar = nullptr;
    QScrollArea *m_scroll = nullptr;
};
