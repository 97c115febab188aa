/*
 * Hands the arguments to the application class and returns its exit code.
 */
#include "OlvarApp/Shell/OlvarPlannerApp.h"

int main(int argc, char *argv[])
{
    return OlvarPlannerApp::run(argc, argv);
}
