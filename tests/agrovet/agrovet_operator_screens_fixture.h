/*
 * Puts operator pages on a real window, with a navigator around them and the fake backend behind
 * them. Setup runs the state fixture first, signs the session in as a verified operator, prepares
 * tables and empty queue answers, and then shows the window with "/home" at the bottom of the
 * stack. A test can link a store, push a page, act on it, and read the notice, the PATCH bodies or
 * a snapshot. On the way out the window is destroyed before the state its pages may use.
 */
#pragma once

#include "agrovet_fixture.h"
#include "services/app_state.h"

#include "navigation/navigator.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

// A verified agrovet operator of the store "store_op" online against the fake backend,
// with a window holding a navigator ("/home" underneath, "/dashboard" to land on).
class AgrovetOperatorScreenTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        AgrovetStateTest::SetUp();
        m_state->sessionPhone = QStringLiteral("+254722600100");
        m_state->sessionName = QStringLiteral("Delan Morusi");
        m_state->currentRole = UserRole::agrovet;
        const QString role = UserRole(UserRole::agrovet).name();
        m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("verified")}});
        for (const char *table : {"agrovet_registration_applications", "agrovet_operators", "agrovets", "agrovet_products",
                                  "agrovet_catalog_audit_logs", "user_role_enrollments"})
            m_backend.table(QString::fromUtf8(table));
        // Both queue procedures answer with an empty list unless a test gives them rows, so a page
        // that loads the credit queue gets a valid, empty reply.
        answer(QStringLiteral("list_pending_policy_credit_requests_for_store"), AgrovetTest::arr("[]"));
        answer(QStringLiteral("list_agrovet_credit_requests"), AgrovetTest::arr("[]"));

        m_window = new QWidget;
        m_window->resize(1200, 860);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        // A blank page that gives the page under test something to return to.
        m_navigator->registerRoute(QStringLiteral("/home"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
        m_navigator->registerRoute(QStringLiteral("/dashboard"), [](const QVariant &, QWidget *parent) {
            auto *page = new QWidget(parent);
            // The object name lets a test recognise the landing page.
            page->setObjectName(QStringLiteral("dashboardPage"));
            return page;
        });
        m_navigator->pushNamed(QStringLiteral("/home"));
        m_window->show();
    }
    void TearDown() override
    {
        // The pages go while the state is still alive, and events already queued are handled
        // before the base fixture takes the state and the store away.
        delete m_window;
        QCoreApplication::processEvents();
        AgrovetStateTest::TearDown();
    }
    // Links the operator to "store_op" with the given products and loads the store.
    void linkStoreWith(const QList<QJsonObject> &products)
    {
        // The phone has to equal the sessionPhone given in SetUp, as this row is what ties the
        // operator to the store.
        m_backend.table(QStringLiteral("agrovet_operators"))
            .insert(AgrovetTest::obj(R"({"id":"o1","operator_phone":"+254722600100","store_id":"store_op"})"));
        m_backend.table(QStringLiteral("agrovets"))
            .insert(AgrovetTest::obj(R"({"store_id":"store_op","name":"Tumaini Agrovet","location":"Nyeri"})"));
        for (const QJsonObject &product : products)
            m_backend.table(QStringLiteral("agrovet_products")).insert(product);
        runTask(m_state->loadOperatorStore());
        QCoreApplication::processEvents();
        // Forgets the requests made by the load itself, so a test sees only what its page sends.
        m_backend.clearRequests();
    }
    // Sets the operator's approval PIN (hashed with a salt of its own).
    void setApprovalPin(const QString &pin)
    {
        m_state->approvalPinSalt = QStringLiteral("salt-operator");
        // The hash belongs to the salt set on the line above; changing one without the other makes
        // the PIN stop matching.
        m_state->approvalPinHash = AppState::hashPin(pin, m_state->approvalPinSalt);
    }
    template <typename T>
    T *push(const std::function<T *(QWidget *)> &make)
    {
        m_navigator->pushPage(QStringLiteral("/operator_page"), [make](QWidget *parent) { return make(parent); });
        QCoreApplication::processEvents();
        // Gives null when the current page is not a T, for example after the pushed page has
        // already moved on to another route.
        return qobject_cast<T *>(m_navigator->currentWidget());
    }
    QString notice() const
    {
        // The newest visible notice.
        const QList<ToastWidget *> toasts = m_window->findChildren<ToastWidget *>();
        // findChildren lists later children after earlier ones, so the walk starts at the back.
        // Hidden notices are passed over, and with no visible one the result is empty.
        for (auto it = toasts.crbegin(); it != toasts.crend(); ++it)
            if ((*it)->isVisible())
                return (*it)->fullMessage();
        return {};
    }
    void settle(int ms = 0)
    {
        // With ms at 0 this only handles pending events; with a positive value it also waits in
        // real time, and then handles what became due.
        QCoreApplication::processEvents();
        if (ms > 0)
            QTest::qWait(ms);
        QCoreApplication::processEvents();
    }
    // The PATCH bodies sent to `table`, oldest first.
    QList<QJsonObject> patches(const QString &table) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            if (r.method == "PATCH")
                out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }
    void snapshot(const QString &name)
    {
        // Pending layout work is finished first, so that the picture and the fault check see the
        // same settled page.
        settle();
        saveSnapshot(m_window, name);
        const QStringList faults = VisualChecks::pageFaults(m_window);
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }

    // Has no parent and is deleted in TearDown; the navigator is its child and must not be deleted
    // separately.
    QWidget *m_window = nullptr;
    Navigator *m_navigator = nullptr;
};
