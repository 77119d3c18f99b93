#pragma once

// Driving the draft consignment form and the shipping readiness screen the way a user
// does: ticking a stock card, typing into the form's fields, attaching an export document
// through the readiness screen's attach action. Shared by the screens' own tests and the
// consignment walkthrough.
#include "screens/consignments/draft_consignment_fields.h"
#include "services/consignments/consignment_readiness.h"
#include "support/ui_driver.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

inline void consignDriveSettle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The visible stock card of the draft form for a line key ("inventory:<id>", "staging:<id>").
inline QFrame *consignDraftCard(QWidget *host, const QString &key)
{
    for (QFrame *found : host->findChildren<QFrame *>())
        if (found->property("lineKey").toString() == key && found->isVisible())
            return found;
    return nullptr;
}

// Ticks or unticks the stock card of `key`.
inline void consignDraftTick(QWidget *host, const QString &key, bool on)
{
    QFrame *card = consignDraftCard(host, key);
    ASSERT_TRUE(card) << key.toStdString();
    auto *check = card->findChild<QCheckBox *>(QStringLiteral("draftLineCheck"));
    ASSERT_TRUE(check) << key.toStdString();
    check->setChecked(on);
    consignDriveSettle(2);
}

// Replaces the text of the draft form's field `name`.
// A date field takes its day ("2026-06-01") as the picker gives it.
inline void consignDraftEntry(QWidget *host, const QString &name, const QString &text)
{
    if (auto *day = host->findChild<ConsignmentDateField *>(name + QStringLiteral("Box"))) {
        day->setDay(QDate::fromString(text, Qt::ISODate));
        return;
    }
    auto *edit = host->findChild<QLineEdit *>(name);
    ASSERT_TRUE(edit) << name.toStdString();
    edit->setText(text);
}

// Types `text` key by key into the visible readiness field `field`, after what it holds.
inline void consignReadinessType(QWidget *host, const QString &field, const QString &text)
{
    auto *edit = Ui::find<QLineEdit>(host, field);
    ASSERT_NE(edit, nullptr) << field.toStdString();
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Triggers the attach action of a document field of the readiness screen; the installed
// file picker answers.
inline void consignReadinessAttach(QWidget *host, ExportDocumentType type)
{
    auto *action = host->findChild<QAction *>(ExportDocumentTypes::text(type) + QStringLiteral("Attach"));
    ASSERT_NE(action, nullptr) << ExportDocumentTypes::text(type).toStdString();
    action->trigger();
}
