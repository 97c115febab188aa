#pragma once

#include <QLoggingCategory>

// One category per component of the data layer, under the product's log subsystem. Identifiers
// may be logged; tokens, passwords and codes never are.
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcPendingOps)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcBrandedWebAuth)
Q_DECLARE_LOGGING_CATEGORY(lcSignupPlatform)
