#include "screens/start_page.h"

#include "services/app_state.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

StartPage::StartPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Kavendu"), this);
    title->setObjectName(QStringLiteral("startTitle"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 2.4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *tagline = new QLabel(QStringLiteral("Coffee Supply Chain & Traceability"), this);
    tagline->setAlignment(Qt::AlignCenter);
    layout->addWidget(tagline);

    const bool online = AppState::instance().isSupabaseActive();
    auto *mode = new QLabel(online ? QStringLiteral("Connected to the Kavendu backend")
                                   : QStringLiteral("Offline local-only mode: your work stays on this device"),
                            this);
    mode->setObjectName(QStringLiteral("startMode"));
    mode->setAlignment(Qt::AlignCenter);
    layout->addWidget(mode);
}
