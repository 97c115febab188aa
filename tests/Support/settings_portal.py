#!/usr/bin/env python3
# A stand-in for the desktop's settings portal on the session bus: it answers "dark" for
# "org.freedesktop.appearance" / "color-scheme" as the desktop's portal does (the value in a variant
# inside the variant), and on SIGUSR1 turns "light" and announces it with SettingChanged. It prints
# "portal: ready" once it owns its name and "portal: light" after each announcement. Being a
# program of its own matters: a reader in the same process would share its registered types.

import signal

from gi.repository import Gio, GLib

PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"
DARK, LIGHT = 1, 2


def serve_portal():
    introspection = Gio.DBusNodeInfo.new_for_xml(
        "<node><interface name='%s'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<method name='ReadAll'><arg type='as' direction='in'/><arg type='a{sa{sv}}' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>" % SETTINGS)
    scheme = [DARK]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Read":
            namespace, key = parameters.unpack()
            if namespace == APPEARANCE and key == "color-scheme":
                # As the desktop's portal answers: the value in a variant inside the variant.
                invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", scheme[0])),)))
            else:
                invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        else:
            invocation.return_value(
                GLib.Variant("(a{sa{sv}})", ({APPEARANCE: {"color-scheme": GLib.Variant("u", scheme[0])}},)))

    bus.register_object(PORTAL_PATH, introspection.interfaces[0], on_call, None, None)

    def turn_light():
        scheme[0] = LIGHT
        bus.emit_signal(None, PORTAL_PATH, SETTINGS, "SettingChanged",
                        GLib.Variant("(ssv)", (APPEARANCE, "color-scheme", GLib.Variant("u", LIGHT))))
        print("portal: light", flush=True)
        return True

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, turn_light)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("portal: ready", flush=True), None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    serve_portal()
