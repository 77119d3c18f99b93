#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include "widgets/modal_dialog.h"
#include "widgets/widget_forwards.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class PageStateStack;
template <typename T>
class PageLoad;

// The registration form of a marketing warehouse and its first storage bay. A tap outside
// does not close it; a failed registration keeps it open with its input. It stands in the
// shared modal, its fields scrolling above the actions when the window is too short.
class MarketingWarehouseRegistrationDialog : public ModalDialog
{
    Q_OBJECT
public:
    MarketingWarehouseRegistrationDialog(AppState &state, QWidget *context);

    static std::optional<QString> nameError(const QString &text);
    static std::optional<QString> bayCodeError(const QString &text);
    static std::optional<QString> capacityError(const QString &text);

    QString operatingMode() const { return m_mode; }
    void setOperatingMode(const QString &mode);
    void showRegisterBusy(bool busy);
    QCoro::Task<> submit();
    bool isSubmitting() const { return m_submitting; }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool validate();
    void arrangeForWidth(int available);
    void arrangeActions(bool inRow);

    AppState &m_state;
    QString m_mode = QStringLiteral("owned");
    bool m_submitting = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_county = nullptr;
    QLineEdit *m_street = nullptr;
    QLineEdit *m_bay = nullptr;
    QLineEdit *m_capacity = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_bayError = nullptr;
    QLabel *m_capacityError = nullptr;
    QPushButton *m_modeCards[2] = {};
    QPushButton *m_cancel = nullptr;
    QPushButton *m_register = nullptr;
    QWidget *m_registerSpinner = nullptr;
    QWidget *m_body = nullptr;
    QBoxLayout *m_modes = nullptr;
    QBoxLayout *m_location = nullptr;
    QBoxLayout *m_storage = nullptr;
    QBoxLayout *m_actions = nullptr;
    bool m_actionsInRow = true;
};

// The organisation's marketing warehouses: counts, search and ownership filter, one card
// per warehouse with its ways to green intake, export dispatch and the active facility,
// and the registration of a new warehouse for facility managers.
class MarketingWarehousesScreen : public QWidget
{
    Q_OBJECT
public:
    enum Filter { all, owned, leased };

    explicit MarketingWarehousesScreen(AppState &state, QWidget *parent = nullptr);
    ~MarketingWarehousesScreen() override;

    struct Counts {
        int total = 0;
        int owned = 0;
        int leased = 0;
    };
    // Counted on the card's mode, as the cards show it ("Owned" is owned); a missing or
    // unknown mode counts in the total only.
    static Counts counts(const QList<QVariantMap> &rows);
    static QList<QVariantMap> shownRows(const QList<QVariantMap> &rows, Filter filter);
    // The card's mode: operating_mode trimmed and lower-cased, "" when missing.
    static QString cardMode(const QVariantMap &row);

    QCoro::Task<> reload();
    // Opens the registration form; a registration reloads the list.
    void registerWarehouse();
    QCoro::Task<> switchToFacility(QString facilityId, QString facilityName);
    void setQuery(const QString &text);
    void setFilter(Filter filter);

    bool isLoading() const;
    // The failed read's message as shown; none after a good read.
    std::optional<QString> loadError() const;
    // The warehouses of the last good read.
    const QList<QVariantMap> &rows() const;
    MarketingWarehouseRegistrationDialog *registrationDialog() const { return m_dialog; }

Q_SIGNALS:
    void loadFinished();

private:
    // The hero, tiles and cards of the loaded warehouses (after a good read only).
    void render();
    QWidget *warehouseCard(const QVariantMap &row);
    void openRoute(const QString &route, const QVariantMap &arguments);

    AppState &m_state;
    quint64 m_listener = 0;
    QString m_query;
    Filter m_filter = all;
    // Every reload replaces the one before: only the newest reaches the page.
    PageLoad<QList<QVariantMap>> *m_load;

    PageStateStack *m_pages = nullptr;
    QWidget *m_hero = nullptr;
    QGridLayout *m_tiles = nullptr;
    QWidget *m_tileBox = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_showing = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPointer<MarketingWarehouseRegistrationDialog> m_dialog;
};
