// The signal that wakes a reader thread out of a blocking read. hidapi 0.13
// hands out no descriptor to poll, so a reader blocks in hid_read(), which on a
// hidraw node returns only for a report, an unplugging or a signal. The library
// installs a handler that does nothing, without SA_RESTART, so that the read
// fails with EINTR; only its own reader threads are ever sent the signal.
#pragma once

namespace HidapiPie {

// SIGRTMIN + 5, its handler installed on first use unless the process has one.
int wakeSignal();

} // namespace HidapiPie
