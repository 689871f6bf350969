#pragma once
// Start-up touches the scanner's USB interface pipe. The scanners this
// program serves talk over TCP; no USB transport exists on this platform
// yet, so the call does nothing and start-up goes on, as it does when the
// pipe cannot be opened.

void TouchScannerUsbPipe();
