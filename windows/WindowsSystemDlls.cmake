# Lower-case names of the Windows DLLs a 32-bit Windows 7 machine has: the
# only DLLs, besides the AIR runtime's, that MervakANE.dll and our PIEHID.DLL
# may import.
set(system_dlls
  advapi32.dll comdlg32.dll crypt32.dll dbghelp.dll gdi32.dll hid.dll imm32.dll iphlpapi.dll
  kernel32.dll mpr.dll msvcrt.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll
  psapi.dll rpcrt4.dll secur32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
  userenv.dll uuid.dll version.dll winmm.dll ws2_32.dll wsock32.dll)
