#pragma once

// The human check's web engine runs a page nobody sees: it needs no graphics card. Set up before
// the application object exists, the engine renders in software from the start instead of trying
// OpenGL where there is none (a virtual display, a remote session) and warning about it at every
// check. A scene-graph backend chosen in QT_QUICK_BACKEND stays as chosen.
namespace EngineGraphics {

// Call once, before the application object exists.
void prepare();

} // namespace EngineGraphics
