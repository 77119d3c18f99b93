#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QVBoxLayout;

// The organisation's coffee held at external dry mills ("/aggregator/coffee-at-mills"): one
// card per lot, a tap opens the lot's custody journey in a sheet. Loads when it opens and
// on refresh or "Retry"; a failed journey query shows its own message and is logged.
class OwnerCoffeeCustodyScreen : public QWidget
{
    Q_OBJECT
public:
    OwnerCoffeeCustodyScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> reload();
    QCoro::Task<> openJourney(QVariantMap holding);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    const QList<QVariantMap> &holdings() const { return m_rows; }

private:
    void render();

    AppState &m_state;
    bool m_loading = true;
    QString m_error;
    QList<QVariantMap> m_rows;
    QVBoxLayout *m_body = nullptr;
};
