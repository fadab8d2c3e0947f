// A native function that throws answers the runtime with the null object; one
// that returns passes its result and arguments through unchanged.
#include "bridge/RuntimeBoundary_p.h"

#include <QtTest>

#include <new>
#include <stdexcept>

namespace {

int marker;

FREObject throwsBadAlloc(FREContext, void*, uint32_t, FREObject[])
{
    throw std::bad_alloc();
}

FREObject throwsAnything(FREContext, void*, uint32_t, FREObject[])
{
    throw 42;
}

FREObject answers(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[])
{
    return ctx == &marker && functionData == &marker && argc == 1 && argv[0] == &marker
               ? static_cast<FREObject>(&marker)
               : nullptr;
}

} // namespace

class RuntimeBoundaryTest : public QObject
{
    Q_OBJECT

private slots:
    void exceptionsBecomeTheNullObject()
    {
        FREObject args[] = {&marker};
        QCOMPARE(guardedNativeFunction<&throwsBadAlloc>(&marker, &marker, 1, args),
                 FREObject(nullptr));
        QCOMPARE(guardedNativeFunction<&throwsAnything>(&marker, &marker, 1, args),
                 FREObject(nullptr));
        QCOMPARE(guardedNativeFunction<&answers>(&marker, &marker, 1, args), FREObject(&marker));
    }
};

QTEST_APPLESS_MAIN(RuntimeBoundaryTest)
#include "tst_RuntimeBoundary.moc"
