// The control interface of the virtual HID library (vpie*), over its state.
#include "standins/piehid/VirtualHidState_p.h"
#include "standins/piehid/VirtualPieHid.h"

namespace {
// Control functions and library functions share this one state, which is how a report queued or a
// fault set here reaches the code that uses the library.
VirtualHidState& state()
{
    return VirtualHidState::instance();
}
} // namespace

extern "C" {

void vpieReset(void)
{
    state().reset();
}
void vpieSetVerbose(int on)
{
    state().setVerbose(on != 0);
}

// Gives 0, or -1 if the handle is attached already.
int vpieAttach(uint32_t productId, uint32_t selector, uint32_t handle)
{
    return state().attach(productId, selector, handle);
}
int vpieDetach(uint32_t handle)
{
    return state().detach(handle);
}
// Differs from vpieDetach() in that the registered callback is told of the disconnection.
int vpieUnplug(uint32_t handle)
{
    return state().unplug(handle);
}

int vpieQueueReport(uint32_t handle, const uint8_t* report, uint32_t length)
{
    return state().queueReport(handle, report, length);
}
int vpieNotify(uint32_t handle, uint32_t error)
{
    return state().notify(handle, error);
}
// Gives 0 once no notification is queued or running, -1 on timeout or when called from a callback.
int vpieWaitIdle(uint32_t timeoutMs)
{
    return state().waitIdle(timeoutMs);
}
uint32_t vpiePendingReports(uint32_t handle)
{
    return state().pendingReports(handle);
}
uint32_t vpieCallbackCount(void)
{
    return state().callbackCount();
}
int vpieLastCallbackOnDeliveryThread(void)
{
    return state().lastCallbackOnDeliveryThread();
}

uint32_t vpieSentCount(uint32_t handle)
{
    return state().sentCount(handle);
}
// Returns the full length of the report even if less was copied: with a capacity of 4, a 10-byte
// report yields 4 bytes and the result 10. A null out only asks for the length.
uint32_t vpieSentReport(uint32_t handle, uint32_t index, uint8_t* out, uint32_t capacity)
{
    return state().sentReport(handle, index, out, capacity);
}
void vpieClearSent(uint32_t handle)
{
    state().clearSent(handle);
}
uint32_t vpieRefusedCount(uint32_t handle)
{
    return state().refusedCount(handle);
}

int vpieIsOpen(uint32_t handle)
{
    return state().isOpen(handle) ? 1 : 0;
}
int vpieIsRegistered(uint32_t handle)
{
    return state().isRegistered(handle) ? 1 : 0;
}
uint32_t vpieOpenCount(uint32_t handle)
{
    return state().openCount(handle);
}
uint32_t vpieCloseCount(uint32_t handle)
{
    return state().closeCount(handle);
}
uint32_t vpieReleaseCount(uint32_t handle)
{
    return state().releaseCount(handle);
}
uint32_t vpieOpenHandleCount(void)
{
    return state().openHandleCount();
}

void vpieFailFind(uint32_t result)
{
    state().failFind(result);
}
void vpieFindNone(int on)
{
    state().findNone(on != 0);
}
// The fault stays until it is set to 0 or vpieReset() is called, so it hits each otherwise valid
// open of the handle.
void vpieFailOpen(uint32_t handle, uint32_t result)
{
    state().failOpen(handle, result);
}
void vpieFailRegister(uint32_t handle, uint32_t result)
{
    state().failRegister(handle, result);
}
void vpieFailSend(uint32_t handle, uint32_t result)
{
    state().failSend(handle, result);
}
// A length of 0 brings back the default length.
void vpieSetOutputLength(uint32_t handle, uint32_t length)
{
    state().setOutputLength(handle, length);
}
void vpieDeliverDuringRegistration(int on)
{
    state().deliverDuringRegistration(on != 0);
}
void vpieSetSendDelay(uint32_t milliseconds)
{
    state().setSendDelay(milliseconds);
}

} // extern "C"
