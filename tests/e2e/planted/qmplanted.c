/* A DLL that stands for one an attacker leaves beside a portable qmoor.exe: the planting test
 * copies it there under the names of the system's DLLs. Its DllMain only leaves a file named
 * after itself, "<its path>.loaded", so that the test sees which name was loaded and that its
 * code ran. It imports kernel32 alone, which every process has loaded before any other DLL,
 * and it has no run-time library, so under any name it needs nothing from its own folder. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        static const WCHAR suffix[] = L".loaded";
        WCHAR path[MAX_PATH + sizeof suffix / sizeof suffix[0]];
        const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcpyW(path + length, suffix);
            const HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            if (marker != INVALID_HANDLE_VALUE)
                CloseHandle(marker);
        }
    }
    /* As a real one would: the load goes on. */
    return TRUE;
}
