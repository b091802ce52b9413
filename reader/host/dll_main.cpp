// dll_main.cpp: the module entry of the Windows DLL, and the C++ runtime's one leftover.
//
// On process attach DllMain records the module handle, by which the debug log finds the DLL's
// own directory (its profile and log file); it answers TRUE for every reason and does nothing
// else.  The static objects (the logger, the dispatchers, the colour module) are built by the
// start-up code before it runs, as on Linux, and destroyed when the DLL is freed.
//
// The C++ runtime is linked into the DLL, and with it the emergency pool of its exception
// allocator (some 19 KB), which it makes at load and never frees: a host that loads and frees
// the DLL again and again would lose one pool each time.  A static object of this file gives it
// back when the DLL is freed (__gnu_cxx::__freeres, the runtime's own release of that pool);
// nothing throws while the static objects are destroyed.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/platform.h"

namespace __gnu_cxx {
void __freeres();
}

namespace {

struct RuntimePoolRelease {
  ~RuntimePoolRelease() { __gnu_cxx::__freeres(); }
};
RuntimePoolRelease gRuntimePoolRelease;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) plat_setModuleHandle(module);
  return TRUE;
}
