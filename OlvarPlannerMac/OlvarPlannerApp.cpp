/*
 * Creates the application object and returns exit code 0.
 */
#include "OlvarPlannerMac/OlvarPlannerApp.h"

#include <QApplication>

namespace OlvarPlannerApp {
int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return 0;
}
} // namespace OlvarPlannerApp
