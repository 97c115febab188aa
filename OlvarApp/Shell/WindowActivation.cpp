/*
 * Shows a window and asks for the focus, first through Qt and then, on X11, through requests of
 * its own. A root window property tells whether a window manager is running: if so, it is sent an
 * activation message, otherwise the focus is set on the X server directly.
 */
#include "OlvarApp/Shell/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB allocates replies with malloc, so they must go back through free and not delete.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};

// Waits for the server's answer. A failed request gives XCB_ATOM_NONE instead of a null reply for
// callers to handle.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A window manager that follows the desktop conventions names its check window on the root.
bool windowManagerRuns(xcb_connection_t *connection, xcb_window_t root)
{
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    // One 32-bit unit is enough, as only the presence of a window id matters. A missing property,
    // or one of another type, comes back with length 0.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    return reply && xcb_get_property_value_length(reply.get()) > 0;
}

void bringForwardOnX11(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (windowManagerRuns(connection, root)) {
        // Zeroed, so the data fields not set below go out as 0.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(connection, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // asked for by the user through a task bar or pager
        message.data.data32[1] = XCB_CURRENT_TIME;
        // The message goes to the root window with both substructure masks, which is where a
        // window manager listens for such requests.
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    // XCB buffers requests; without the flush this one could wait until something else is sent.
    xcb_flush(connection);
}

} // namespace

namespace WindowActivation {

void bringForward(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    // Null on other platforms such as Wayland, where the Qt calls above are the whole request.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection() && window->isVisible())
        bringForwardOnX11(x11->connection(), xcb_window_t(window->winId()));
}

} // namespace WindowActivation
