// dll_main.cpp: the module entry of the Windows DLL.
//
// On process attach it records the module handle, by which the debug log finds the DLL's own
// directory (its profile and log file); it answers TRUE for every reason and does nothing else.
// The static objects (the logger, the dispatchers, the colour module) are built by the start-up
// code before it runs, as on Linux.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) plat_setModuleHandle(module);
  return TRUE;
}
