#include "app/UsbPipe.h"

void TouchScannerUsbPipe() {}
