// The AIR runtime's native-extension interface, as this extension uses it.
// The five FRE functions belong to the host process: the extension leaves them
// undefined and takes them from the process that loads it (on Windows from
// "Adobe AIR.dll" through an import library generated from bridge/AdobeAIR.def).
// They and the entry points use the C calling convention, so their names carry
// no decoration on 32-bit Windows. On 64-bit Windows there is one calling
// convention only: a calling convention keyword (__cdecl, __stdcall) has no
// effect there, and no name is decorated either, so the same declarations and
// the same .def file serve both architectures.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#  if defined(FRE_RUNTIME_BUILD)
#    define FRE_RUNTIME_API __declspec(dllexport)
#  else
#    define FRE_RUNTIME_API
#  endif
#else
#  define FRE_RUNTIME_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* FREContext;
typedef void* FREObject;

typedef enum
{
    FRE_OK = 0,
    FRE_TYPE_MISMATCH = 1,
    FRE_INVALID_OBJECT = 2,
    FRE_INVALID_ARGUMENT = 3,
    FRE_WRONG_THREAD = 4,
    FRE_ILLEGAL_STATE = 5,
    FRE_INSUFFICIENT_MEMORY = 6,
    FRE_RESULT_FORCE_32BIT = 0x7fffffff
} FREResult;

typedef FREObject (*FREFunction)(FREContext ctx, void* functionData, uint32_t argc,
                                 FREObject argv[]);

typedef struct
{
    const uint8_t* name;
    void* functionData;
    FREFunction function;
} FRENamedFunction;

typedef void (*FREContextInitializer)(void* extData, const uint8_t* ctxType, FREContext ctx,
                                      uint32_t* numFunctionsToSet,
                                      const FRENamedFunction** functionsToSet);
typedef void (*FREContextFinalizer)(FREContext ctx);

// Entry points the runtime looks up in the extension.
typedef void (*FREInitializer)(void** extDataToSet, FREContextInitializer* ctxInitializerToSet,
                               FREContextFinalizer* ctxFinalizerToSet);
typedef void (*FREFinalizer)(void* extData);

FRE_RUNTIME_API FREResult FREGetObjectAsUint32(FREObject object, uint32_t* value);
FRE_RUNTIME_API FREResult FREGetObjectAsBool(FREObject object, uint32_t* value);
FRE_RUNTIME_API FREResult FRENewObjectFromBool(uint32_t value, FREObject* object);
FRE_RUNTIME_API FREResult FRENewObjectFromUTF8(uint32_t length, const uint8_t* value,
                                               FREObject* object);
FRE_RUNTIME_API FREResult FREDispatchStatusEventAsync(FREContext ctx, const uint8_t* code,
                                                      const uint8_t* level);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(FREResult) == 4, "FREResult is 32 bits wide");
#endif
