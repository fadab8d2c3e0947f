// How an interface's HID usage page becomes the selector of its device record.
// This is the only place that says so: the selector is the usage page itself.
// The keypads' data interface has usage page 0x000C (Consumer), which callers
// know as selector 12; a keypad's other interfaces (keyboard 0x0001, the
// vendor pages) get other selectors and are left alone by the extension.
#pragma once

#include <cstdint>

namespace HidapiPie {

constexpr uint32_t selectorForUsagePage(uint16_t usagePage)
{
    return usagePage;
}

static_assert(selectorForUsagePage(0x000C) == 12, "the keypads' data interface is selector 12");

} // namespace HidapiPie
