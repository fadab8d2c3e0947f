// The 32-bit PIEHID.DLL's throw helpers: the functions through which the C++
// library's containers, strings and threads report a failure (a length beyond
// max_size(), memory that cannot be had, a thread that cannot be started).
// Each ends the process through std::terminate, and with it our terminate
// handler (TerminateHandlerWin.cpp), as the exception they would throw does:
// nothing in this library catches one, and on 32-bit Windows none can leave
// the DLL either, since the DWARF unwinder linked into it knows only the
// DLL's own frames, so every such exception ends in std::terminate before
// any frame is left.
//
// Defined here, they keep the C++ library's own ones out of the DLL, and with
// them its exception classes (std::logic_error and its kin, std::system_error)
// and the copy-on-write string those carry: about 60 KB of a 232 KB DLL, since
// Windows' linker takes each of those objects whole. Should the C++ library
// ever need one of its objects here for another function, the link fails with
// duplicate definitions rather than growing quietly.
//
// On 64-bit Windows an exception is unwound by Windows itself and could reach
// a caller's frames in another module: that DLL keeps the library's own
// helpers (PieHidWindows.cmake builds this file into the 32-bit DLL only).
#include <bits/functexcept.h>
#include <exception>

namespace std {

void __throw_bad_exception()
{
    std::terminate();
}

void __throw_bad_alloc()
{
    std::terminate();
}

void __throw_bad_array_new_length()
{
    std::terminate();
}

void __throw_bad_cast()
{
    std::terminate();
}

void __throw_bad_typeid()
{
    std::terminate();
}

void __throw_logic_error(const char*)
{
    std::terminate();
}

void __throw_domain_error(const char*)
{
    std::terminate();
}

void __throw_invalid_argument(const char*)
{
    std::terminate();
}

void __throw_length_error(const char*)
{
    std::terminate();
}

void __throw_out_of_range(const char*)
{
    std::terminate();
}

void __throw_out_of_range_fmt(const char*, ...)
{
    std::terminate();
}

void __throw_runtime_error(const char*)
{
    std::terminate();
}

void __throw_range_error(const char*)
{
    std::terminate();
}

void __throw_overflow_error(const char*)
{
    std::terminate();
}

void __throw_underflow_error(const char*)
{
    std::terminate();
}

void __throw_system_error(int)
{
    std::terminate();
}

} // namespace std
