#pragma once
// Kills the process at a chosen file-system change. The helper executable
// defines the C library's calls that change files (write, rename, unlink,
// fsync and the like); an executable's definitions take precedence, so the
// static libraries under test and the shared libraries they use (SQLite,
// libstdc++) go through them too. While armed, each such call is counted and
// the one numbered `killAt` raises SIGKILL before it runs.

#ifdef __cplusplus
extern "C" {
#endif

// Counts from now on; killAt 0 never kills.
void KillSwitchArm(long killAt);
// Stops counting and returns how many calls were counted while armed.
long KillSwitchDisarm(void);

#ifdef __cplusplus
}
#endif
