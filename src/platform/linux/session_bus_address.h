#pragma once

namespace korvanta {

/// Where no session bus address is given (DBUS_SESSION_BUS_ADDRESS unset or
/// empty), the D-Bus libraries look for the user's bus at
/// `$XDG_RUNTIME_DIR/bus` and, failing that, launch a bus of their own
/// (dbus-launch) that outlives the program and starts services on it.
/// This names the user's bus socket as the address instead, so a session
/// without a bus stays without one: every connection then fails at once
/// and each service takes its no-bus path. A session bus that is there is
/// reached as before.
///
/// Call it first thing in `main`, before anything touches D-Bus (the
/// accessibility bridge connects while the QApplication is constructed).
/// Without XDG_RUNTIME_DIR the user's bus socket is the usual
/// `/run/user/<uid>/bus`.
void avoidSessionBusAutolaunch();

} // namespace korvanta
