#pragma once

#include <xcb/xcb.h>

// Access to the X server the application's windows live on.
namespace X11Display {

// Qt's own connection; null when the application does not run on the xcb platform.
xcb_connection_t* qtConnection();

// The screen number named by $DISPLAY (0 when it names none).
int defaultScreenNumber();

// The screen of that number on connection; null when the server has no such screen.
xcb_screen_t* screen(xcb_connection_t* connection, int screenNumber);

} // namespace X11Display
