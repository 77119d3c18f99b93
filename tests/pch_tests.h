#pragma once
// Precompiled header of the test executables: the widget library's, the test frameworks and
// the support headers nearly every test batch includes.
#include "../src/app/pch_ui.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include "navigation/page_registry.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "utils/state_error.h"
#include "widgets/toast_widget.h"

#include "support/backend_fixture.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
