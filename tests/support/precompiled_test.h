// Precompiled once and reused by every test executable.
#pragma once

#include "precompiled.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
