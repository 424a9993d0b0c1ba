// Compiled into the program in the sanitized build only (VELAMO_SANITIZE), so that the leak
// checker's verdict at exit, and with it the exit status, speaks of this program alone.
//
// Libraries the system loads for us and unloads before exit keep a few allocations to the end:
// Mesa's OpenGL driver (the software one on a virtual display, *_dri.so) once the window's
// display is closed, and the OpenMP runtime (libgomp) that the sound server's ALSA plugin pulls
// in once PortAudio lets the plugin go. Unloaded, they are an "unknown module" to the leak
// checker, which then names nothing it could be told to pass over, and a clean run ended with
// status 1. Kept loaded to the end, what their own data still holds is seen as held, and what
// they did lose is passed over by their names below and by nothing else.
//
// The native file chooser (GTK) leaves a few allocations of its own libraries for good once it has
// opened: the session bus connection (libdbus), the font configuration (libfontconfig) and GLib's.
// They are passed over by name as well.
#include <cstddef>

// The system's unloads do nothing in this build: every library stays mapped to the end.
extern "C" int dlclose(void*) noexcept { return 0; }

extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dri.so\n"
         "leak:libgomp.so\n"
         "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n";
}
