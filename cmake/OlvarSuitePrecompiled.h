// The headers nearly every suite includes, parsed once per test folder instead of once per suite.
// Kept lean: at -O0 a suite's cost is mostly parsing, but every suite also loads the whole
// precompiled file, so headers only a few suites use are left to them. Each group is taken only
// where the folder can see it.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#if __has_include(<QCoro/QCoroTask>)
#include <QCoro/QCoroTask>
#endif

#if __has_include(<QWidget>)
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#endif
