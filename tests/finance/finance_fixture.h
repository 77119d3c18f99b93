#pragma once

#include "navigation/navigator.h"
#include "support/backend_fixture.h"
#include "support/fake_backend/fake_backend.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "widgets/toast_widget.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral("|")).toStdString() << ']';
}

// Shared pieces of the finance tests: JSON helpers, the procedures' request bodies, the
// snack bar shown, and a window with a navigator for the screens.
namespace FinanceTest {

inline QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QJsonArray arr(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// The parameter objects sent to procedure `name`, oldest first.
inline QList<QJsonObject> rpcBodies(const FakeBackend &backend, const QString &name)
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name))
        bodies.append(request.json());
    return bodies;
}

// A refusal of a procedure as the backend writes it.
inline FakeReply refusal(const QString &message, const QString &code = QStringLiteral("P0001"))
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("details"), QJsonValue());
    body.insert(QStringLiteral("hint"), QJsonValue());
    return FakeReply::json(400, body);
}

// The notice shown in `window` (a snack bar or a toast), or null.
inline ToastWidget *shownNotice(QWidget *window)
{
    if (!window)
        return nullptr;
    for (ToastWidget *notice : window->findChildren<ToastWidget *>()) {
        if (notice->isVisible())
            return notice;
    }
    return nullptr;
}

inline QString noticeText(QWidget *window)
{
    ToastWidget *notice = shownNotice(window);
    return notice ? notice->fullMessage() : QString();
}

inline QString noticeColour(QWidget *window)
{
    ToastWidget *notice = shownNotice(window);
    return notice ? notice->property("kvColour").toString() : QString();
}

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// The lines of `log` that start with `prefix`.
inline QStringList linesStartingWith(const LogCapture &log, const QString &prefix)
{
    QStringList out;
    for (const QString &line : log.lines())
        if (line.startsWith(prefix))
            out.append(line);
    return out;
}

} // namespace FinanceTest

// A fake backend plus a window whose navigator holds a base page and the screen under test.
class FinanceUiTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_window = new QWidget;
        m_window->resize(1100, 820);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        m_navigator->registerRoute(QStringLiteral("/dashboard"), [](const QVariant &, QWidget *parent) {
            auto *base = new QWidget(parent);
            base->setObjectName(QStringLiteral("basePage"));
            return base;
        });
        m_navigator->pushNamed(QStringLiteral("/dashboard"));
        m_window->show();
    }
    void TearDown() override
    {
        delete m_window;
        QCoreApplication::processEvents();
        BackendFixture::TearDown();
    }

    // Opens a page over the base page; `closed` receives what it closes with.
    template <typename Page>
    Page *open(const QString &name, std::function<QWidget *(QWidget *)> builder)
    {
        m_navigator->pushPage(name, std::move(builder), [this](const QVariant &result) {
            m_closedResults.append(result);
        });
        QCoreApplication::processEvents();
        return qobject_cast<Page *>(m_navigator->currentWidget());
    }

    QWidget *top() const { return m_navigator->currentWidget(); }
    QString noticeText() const { return FinanceTest::noticeText(m_window); }
    QString noticeColour() const { return FinanceTest::noticeColour(m_window); }
    void snapshot(const QString &name)
    {
        QCoreApplication::processEvents();
        saveSnapshot(m_window, name);
    }

    QPointer<QWidget> m_window;
    Navigator *m_navigator = nullptr;
    QList<QVariant> m_closedResults;
};
