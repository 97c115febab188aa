/*
 * Decides whether transparent window pixels can show the desktop, which on X11 means asking the
 * server who owns the compositing selection. Platforms other than xcb get true without a query. On
 * X11 the libxcb functions are resolved at run time, then the selection's atom is looked up, then
 * the owner of that atom. A step that cannot be carried out answers true, so false comes only from
 * a server reply that names no atom or no owner.
 */
#include "OlvarWidgets/CompositorPresence.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The widgets program does not link libxcb itself; Qt's X11 platform has it loaded already.
bool compositorPresenceOnX11()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    // QLibrary does not unload the library when this object goes, so the resolved pointers stay
    // usable through the whole function.
    QLibrary xcb(QStringLiteral("xcb"), 1);
    using InternAtom = xcb_intern_atom_cookie_t (*)(xcb_connection_t *, uint8_t, uint16_t, const char *);
    using InternAtomReply = xcb_intern_atom_reply_t *(*)(xcb_connection_t *, xcb_intern_atom_cookie_t,
                                                         xcb_generic_error_t **);
    using SelectionOwner = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t *, xcb_atom_t);
    using SelectionOwnerReply = xcb_get_selection_owner_reply_t *(*)(xcb_connection_t *,
                                                                     xcb_get_selection_owner_cookie_t,
                                                                     xcb_generic_error_t **);
    const auto internAtom = reinterpret_cast<InternAtom>(xcb.resolve("xcb_intern_atom"));
    const auto internAtomReply = reinterpret_cast<InternAtomReply>(xcb.resolve("xcb_intern_atom_reply"));
    const auto selectionOwner = reinterpret_cast<SelectionOwner>(xcb.resolve("xcb_get_selection_owner"));
    const auto selectionOwnerReply
        = reinterpret_cast<SelectionOwnerReply>(xcb.resolve("xcb_get_selection_owner_reply"));
    if (!internAtom || !internAtomReply || !selectionOwner || !selectionOwnerReply)
        return true;

    // The default screen's number is the one after the dot in the display's name (":0.1").
    int screen = 0;
    // ":0.1" gives screen 1 and the name "_NET_WM_CM_S1"; ":0" has no dot, so the number stays 0.
    if (const char *display = std::getenv("DISPLAY")) {
        if (const char *dot = std::strrchr(display, '.'))
            screen = std::atoi(dot + 1);
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks for the atom only if it exists: the server answers XCB_ATOM_NONE instead of
    // creating the name. The reply is malloc'ed by xcb and belongs to the caller, hence the free
    // once its atom is copied out.
    xcb_intern_atom_reply_t *atom
        = internAtomReply(connection, internAtom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false; // nobody ever asked for it: no manager has run
    xcb_get_selection_owner_reply_t *owner
        = selectionOwnerReply(connection, selectionOwner(connection, selection), nullptr);
    if (!owner)
        return true;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace

namespace CompositorPresence {

bool windowsHaveAlpha()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return compositorPresenceOnX11();
    return true;
}

} // namespace CompositorPresence
