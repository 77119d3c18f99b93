#pragma once
#include "../src/app/pch_ui.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
