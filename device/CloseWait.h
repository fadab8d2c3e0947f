#pragma once

// Blocks the calling thread for the given time (the waits around closing).
void closeWaitSleep(int milliseconds);
