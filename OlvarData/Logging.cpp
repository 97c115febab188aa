/*
 * Defines each logging category declared in the header exactly once, tying it to its dotted name
 * for log filtering.
 */
#include "OlvarData/Logging.h"

Q_LOGGING_CATEGORY(lcAuth, "com.olvar.planner.auth")
Q_LOGGING_CATEGORY(lcPendingOps, "com.olvar.planner.pending-ops")
Q_LOGGING_CATEGORY(lcNetwork, "com.olvar.planner.network")
Q_LOGGING_CATEGORY(lcBrandedWebAuth, "com.olvar.planner.BrandedWebAuth")
Q_LOGGING_CATEGORY(lcSignupPlatform, "com.olvar.planner.SignupPlatform")
