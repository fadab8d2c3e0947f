// PIEHID.DLL's terminate handler: it ends the process at once, as the C++
// library's default one does after it has printed the type of the exception.
// Defined here, it keeps that default handler out of the DLL, and with it the
// C++ library's symbol demangler (about 46 KB, an eighth of the DLL). Nothing
// is lost: an AIR application has no standard error stream to print to, and
// nothing in the library lets an exception reach std::terminate on purpose.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    std::abort();
}

} // namespace __gnu_cxx
