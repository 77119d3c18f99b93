#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <exception>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class PageStateStack;
class QVBoxLayout;
class SharedCompletion;

// The cooperative's agrovet partnerships (route "/aggregator/partnerships"): link a
// verified store with its terms, edit terms, approve or reject a pending partnership and
// open the store overrides of an approved one. Opened from the finance workspace with
// {"from": "finance"}, it says "Linked from Finance Workspace" under its title.
class CooperativePartnershipsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CooperativePartnershipsScreen(const QVariantMap &routeArguments = {}, QWidget *parent = nullptr);

    bool fromFinance() const { return m_fromFinance; }
    bool isLoading() const { return m_state == LoadState::loading; }
    const QList<QVariantMap> &rows() const { return m_rows; }

    QCoro::Task<> reload();
    // After a change: its failure in words, or the list loaded again.
    QCoro::Task<> reloadUnlessFailed(std::exception_ptr failure);
    QCoro::Task<> createPartnership();
    QCoro::Task<> editPartnership(QVariantMap row);
    QCoro::Task<> review(QVariantMap row, bool approve);
    // Prepares and opens the terms dialog (link mode without a row); its result, or none.
    QCoro::Task<std::optional<QVariantMap>> editTermsDialog(std::optional<QVariantMap> partnership);
    void openOverrides(const QVariantMap &row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class LoadState { loading, failed, loaded };
    void render();
    QWidget *buildCard(const QVariantMap &row, QWidget *parent);

    bool m_fromFinance = false;
    LoadState m_state = LoadState::loading;
    quint64 m_generation = 0;
    std::shared_ptr<SharedCompletion> m_loadDone;
    QList<QVariantMap> m_rows;
    std::exception_ptr m_failure;
    PageStateStack *m_pages = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_bodyHost = nullptr;
    QPushButton *m_link = nullptr;
};
