// SPDX-License-Identifier: Apache-2.0 OR MIT
// Windows load and unload entry: nothing to set up, loading always succeeds.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
