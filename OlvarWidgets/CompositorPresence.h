#pragma once

// Whether a window's transparent pixels show the desktop behind it. Under X11 that takes a
// compositing manager; without one a rounded window shows black where its corners are cut.
namespace CompositorPresence {

// X11: a compositing manager owns the screen's "_NET_WM_CM_S<n>" selection. Wayland always
// composites, and the offscreen platform keeps the alpha in the images it paints.
bool windowsHaveAlpha();

} // namespace CompositorPresence
