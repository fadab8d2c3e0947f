// Control interface of the virtual PIEHID library (libpiehid.so.1 / stand-in
// "PIEHID.DLL"), for tests and the demo host. The eight library functions
// themselves are declared in abi/PieHid.h; this file adds what a test needs to
// play the keypad's part. Every function is thread-safe. The library is quiet
// unless vpieSetVerbose(1) is called.
//
// How the eight library functions behave here:
// - pieFindDevices lists the attached keypads in attachment order (at most 128;
//   bytes 4-7 of a record are 0), only for vendor id 1523.
// - pieOpenDevice needs an attached handle and mode 0; pieRegisterReportHandler
//   an open handle, kind 2 and a callback. Input reports queued before the
//   registration are delivered once it is made.
// - All callbacks come from one delivery thread of the library's own, never
//   with the library's lock held, so a callback may call any function here.
// - pieCloseDevice and pieReleaseDevice end the registration and drop pending
//   input. Called from another thread than the delivery thread, they return
//   only once a callback running for that handle has returned (no callback for
//   the handle runs after them), so the caller must not hold a lock that the
//   callback waits for. Called from inside a callback, they do not wait.
// - pieSendReport needs an attached, open handle and records as many bytes as
//   pieOutputReportLength last answered for the handle.
// - Failures without a fault set return VPIE_ERROR_GENERIC; pieFetchReport
//   returns it when no report is pending.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#  if defined(VPIE_BUILD)
#    define VPIE_API __declspec(dllexport)
#  else
#    define VPIE_API __declspec(dllimport)
#  endif
#else
#  define VPIE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    VPIE_PRODUCT_MV24 = 1029,
    VPIE_PRODUCT_MV80 = 1089,
    VPIE_PRODUCT_MV12 = 1065,
    VPIE_SELECTOR_KEYPAD = 12,
    VPIE_INPUT_REPORT_LENGTH = 33,   // bytes pieFetchReport copies
    VPIE_DEFAULT_OUTPUT_LENGTH = 36, // pieOutputReportLength unless set otherwise
    VPIE_MAX_REPORT_LENGTH = 1024,   // longest input report vpieQueueReport takes
    VPIE_ERROR_DISCONNECTED = 307,
    VPIE_ERROR_GENERIC = 1 // result of a function that fails without a fault set
};

// Back to the initial state: no keypads, no faults or delays, no records, not
// verbose.
// Waits until the delivery thread is idle first.
VPIE_API void vpieReset(void);
VPIE_API void vpieSetVerbose(int on);

// Keypads. Attached keypads are enumerated in the order they were attached.
// Returns 0, or -1 when the handle is already attached.
VPIE_API int vpieAttach(uint32_t productId, uint32_t selector, uint32_t handle);
// Removes a keypad from the enumeration at once, without telling anyone.
VPIE_API int vpieDetach(uint32_t handle);
// Unplugs a keypad: the registered callback (if any) is called from the delivery
// thread with error 307, and the keypad leaves the enumeration. Pending input
// reports are dropped; later sends to the handle fail.
VPIE_API int vpieUnplug(uint32_t handle);

// Input. Queues one input report (zero-padded to VPIE_INPUT_REPORT_LENGTH) and
// wakes the delivery thread, which calls the registered callback with error 0;
// the callback drains the reports with pieFetchReport. Returns 0, or -1 when the
// handle is not attached or the length is over VPIE_MAX_REPORT_LENGTH.
VPIE_API int vpieQueueReport(uint32_t handle, const uint8_t* report, uint32_t length);
// Calls the registered callback from the delivery thread with this error code
// and no report (for error codes other than 307).
VPIE_API int vpieNotify(uint32_t handle, uint32_t error);
// Waits until every queued notification was delivered and its callback has
// returned. Returns 0, or -1 on time-out (and at once when called from inside
// a callback, which cannot wait for itself).
VPIE_API int vpieWaitIdle(uint32_t timeoutMs);
// Input reports still waiting to be fetched for the handle.
VPIE_API uint32_t vpiePendingReports(uint32_t handle);
// Callbacks made so far (all handles), and whether the last one ran on the
// delivery thread (1) rather than on a thread that called into the library (0).
VPIE_API uint32_t vpieCallbackCount(void);
VPIE_API int vpieLastCallbackOnDeliveryThread(void);

// Report builders. Each fills `out` (capacity bytes, at least
// VPIE_INPUT_REPORT_LENGTH) with a zero-padded input report and returns its
// length, or 0 when the capacity is too small or the product is unknown.
// Key indices are 8 x column + row; indices the model has no byte for are ignored.
VPIE_API uint32_t vpieBuildKeyReport(uint32_t productId, const int* keysDown, uint32_t count,
                                     uint8_t* out, uint32_t capacity);
// MV-12: keys, joystick bytes, twist counter and the time stamp (bytes 13..16,
// most significant first). referenceOnly sets byte 2 to 2.
VPIE_API uint32_t vpieBuildJoystickReport(const int* keysDown, uint32_t count, uint8_t x, uint8_t y,
                                          uint8_t twist, uint32_t timestamp, int referenceOnly,
                                          uint8_t* out, uint32_t capacity);

// Output reports sent with pieSendReport (accepted ones only), per handle, byte
// for byte. vpieSentReport copies report `index` into `out` and returns its full
// length (0 when there is no such report).
VPIE_API uint32_t vpieSentCount(uint32_t handle);
VPIE_API uint32_t vpieSentReport(uint32_t handle, uint32_t index, uint8_t* out, uint32_t capacity);
VPIE_API void vpieClearSent(uint32_t handle);
// Reports refused by a send fault, per handle.
VPIE_API uint32_t vpieRefusedCount(uint32_t handle);

// Handle state. A handle is open from a successful pieOpenDevice until
// pieCloseDevice or pieReleaseDevice.
VPIE_API int vpieIsOpen(uint32_t handle);
VPIE_API int vpieIsRegistered(uint32_t handle);
VPIE_API uint32_t vpieOpenCount(uint32_t handle);    // successful opens so far
VPIE_API uint32_t vpieCloseCount(uint32_t handle);   // pieCloseDevice calls so far
VPIE_API uint32_t vpieReleaseCount(uint32_t handle); // pieReleaseDevice calls so far
VPIE_API uint32_t vpieOpenHandleCount(void);         // handles open right now

// Faults. A result of 0 clears the fault.
VPIE_API void vpieFailFind(uint32_t result); // pieFindDevices returns this
VPIE_API void vpieFindNone(int on);          // pieFindDevices finds nothing
VPIE_API void vpieFailOpen(uint32_t handle, uint32_t result);
VPIE_API void vpieFailRegister(uint32_t handle, uint32_t result);
VPIE_API void vpieFailSend(uint32_t handle, uint32_t result);
VPIE_API void vpieSetOutputLength(uint32_t handle, uint32_t length);
// Timing: while on, pieRegisterReportHandler returns only once the input
// reports pending at the registration have been handed to the new callback
// (the callback has returned), as a keypad that sends at once would have it.
VPIE_API void vpieDeliverDuringRegistration(int on);
// Timing: every pieSendReport takes this long (milliseconds, 0 by default)
// before it is carried out, as a real keypad's output reports can. The caller
// waits; the library's other functions go on meanwhile.
VPIE_API void vpieSetSendDelay(uint32_t milliseconds);

#ifdef __cplusplus
}
#endif
