#pragma once

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

// Every xcb reply and error is malloc'd by libxcb and owned by the caller; this is the one way
// the program holds them, so none leaks on an early return.
struct XcbFree
{
    void operator()(void* pointer) const { std::free(pointer); }
};
template<typename T> using XcbReply = std::unique_ptr<T, XcbFree>;
using XcbError = XcbReply<xcb_generic_error_t>;

// Access to the X server the application's windows live on.
namespace X11Display {

// Whether an X server answers at displayName (a $DISPLAY value): opens a connection of its own
// and closes it again. For before there is any application.
bool canConnect(const char* displayName);

// Qt's own connection; null when the application does not run on the xcb platform.
xcb_connection_t* qtConnection();

// The screen number named by $DISPLAY (0 when it names none).
int defaultScreenNumber();

// The screen of that number on connection; null when the server has no such screen.
xcb_screen_t* screen(xcb_connection_t* connection, int screenNumber);

} // namespace X11Display
