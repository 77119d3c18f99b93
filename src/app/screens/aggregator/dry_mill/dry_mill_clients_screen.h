#pragma once

#include "screens/aggregator/dry_mill/dry_mill_directory_widgets.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include "widgets/modal_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class PageStateStack;
template <typename T>
class PageLoad;

// The registration form of a client account. Checked only when it is submitted; a failed
// registration keeps it open with its input. It stands in the shared modal.
class RegisterClientSheet : public ModalDialog
{
    Q_OBJECT
public:
    RegisterClientSheet(AppState &state, QWidget *context);

    // The field rules: the message under the field, or none when the text passes.
    static std::optional<QString> nameError(const QString &text);
    static std::optional<QString> contactError(const QString &text);
    // At least 8 characters after trimming, no letter and at least one digit.
    static std::optional<QString> phoneError(const QString &text);
    // The payment terms as a whole number of days, 30 when the text is not one.
    static int creditTermsDays(const QString &text);

    QCoro::Task<> submit();
    bool isSaving() const { return m_saving; }

private:
    QLineEdit *field(const QString &objectName, const QString &hint);
    bool validate();

    AppState &m_state;
    bool m_saving = false;
    QComboBox *m_type = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_county = nullptr;
    QLineEdit *m_contact = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_terms = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_contactError = nullptr;
    QLabel *m_phoneError = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_saveSpinner = nullptr;
};

// The dry mill's client directory: summary tiles, search and type chips, and one card per
// client account (or per origin of the parchment on its way, while the mill has none).
class DryMillClientsScreen : public QWidget
{
    Q_OBJECT
public:
    enum Chip { all, cooperatives, estates, traders };

    DryMillClientsScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent = nullptr);

    static QList<QVariantMap> shownClients(const QList<QVariantMap> &clients, const QString &query, Chip chip);
    static QList<DryMillDirectory::Tile> summaryTiles(const QList<QVariantMap> &clients);
    // The card badge of a client type: "Cooperative Society (FCS)", "Commercial Estate" or
    // "Licensed Trader".
    static QString typeBadge(const QVariant &clientType);
    // The payment terms line of a card: the account's own credit terms.
    static QString termsText(const QVariant &creditTermsDays);

    QCoro::Task<> reload();
    QCoro::Task<> refresh() { return reload(); }
    void openRegisterClientModal();
    void setQuery(const QString &query);
    void setChip(Chip chip);

    bool isEmbedded() const { return m_embedded; }
    bool isLoading() const;
    // The accounts of the last load that ended well (none before one).
    const QList<QVariantMap> &clients() const;
    RegisterClientSheet *openSheet() const { return m_sheet; }

Q_SIGNALS:
    void clientsLoaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The tiles and the cards of the loaded accounts, as the search and chip choose them.
    void render();
    QWidget *clientCard(const QVariantMap &client);

    AppState &m_state;
    bool m_embedded;
    QString m_query;
    Chip m_chip = all;
    PageLoad<QList<QVariantMap>> *m_load;

    PageStateStack *m_pages = nullptr;
    DryMillDirectory::StatGrid *m_tiles = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPointer<RegisterClientSheet> m_sheet;
    QWidget *m_bar = nullptr;
    QPushButton *m_addClient = nullptr;
};
