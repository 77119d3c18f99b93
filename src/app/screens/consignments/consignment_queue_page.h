#pragma once

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ConsignmentRowsModel;
class ExporterListView;
class PaintedCardGridView;

// A page of the exporter's consignments as painted cards: the workstation bar over a list
// view whose body is rebuilt around one view of the cards. Every read asks for the
// organisation's consignments; reads overlap, are numbered, and one that succeeds replaces
// the list unless a newer one is already shown. The newest read decides the loading flag
// and the stored failure; the page says when the body is rebuilt and a read reported.
class ConsignmentQueuePage : public QWidget
{
    Q_OBJECT
public:
    ~ConsignmentQueuePage() override;

    // Starts a new read and returns at once.
    void reload();

    bool isLoading() const { return m_loading; }
    // Reads started and not yet finished.
    int readsInFlight() const { return m_readsInFlight; }
    // The failure of the newest finished read; empty after a success.
    QString loadFailure() const { return m_error; }
    ExporterListView *listView() const { return m_list; }

Q_SIGNALS:
    // A read finished (success or failure) and the body shows its outcome.
    void reloaded();

protected:
    // `readName` names the list in the message of a failed read.
    ConsignmentQueuePage(AppState &state, const QString &readName, QWidget *parent);

    // How a read ended, once the list, the loading flag and the failure are brought up to date.
    struct ReadEnd
    {
        bool newest = false;   // no read started after it
        bool failed = false;
        bool replaced = false; // its consignments are now the list
    };

    // Lays the page out: the workstation's bar (none inside the workstation pane) over the
    // list view.
    void buildFrame(const QString &title, const QList<QWidget *> &actions, const QString &subtitle);
    // `cards`, a view of `model` on the list's content, stays one view across rebuilds of
    // the body; it shows only while the body holds it. `model` takes each read's records.
    void holdCards(ConsignmentRowsModel *model, PaintedCardGridView *cards);
    // Reads again on every pull to refresh and workflow tick, and starts the first read.
    void startReading();
    // Some read has put its list on screen.
    bool hasShownList() const { return m_shownGeneration != 0; }

    void render();
    virtual QList<QWidget *> buildBody() = 0;
    // Whether a read that starts now marks the page loading and clears the failure; every
    // read does unless the page says otherwise.
    virtual bool readShowsLoading() const;
    // Rebuilds the body and reports the read as the page's own rule says.
    virtual void readEnded(const ReadEnd &end) = 0;

    AppState &m_state;

private:
    QCoro::Task<> runRead(quint64 generation);

    QString m_readName;
    ExporterListView *m_list = nullptr;
    ConsignmentRowsModel *m_records = nullptr;
    PaintedCardGridView *m_cards = nullptr;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0; // the read whose list the model holds
    int m_readsInFlight = 0;
    bool m_loading = false;
    QString m_error; // the failure of the newest finished read
};
