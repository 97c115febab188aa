#pragma once

// The program: one instance per user, its windows, menus, tray and the routing of links.
namespace OlvarPlannerApp {
int run(int argc, char *argv[]);
}
