#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/detached_state.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <memory>

