#pragma once
// Where libdravik's message boxes go. By default the caption (when there is
// one) and the text are written to standard error; a program that links the
// library can install its own handler, for example to show a dialog.
// The handler runs on whichever thread called into the library, possibly from
// inside the JPEG library's error path, so it must return normally: an
// exception it throws is swallowed. Texts are UTF-8; file paths in them are
// the bytes the caller passed.

#include "dravik/DravikExport.h"

enum class DravikIcon { None, Error };

using DravikMessageHandler = void (*)(const char* caption, const char* text, DravikIcon icon);

// Installs handler for all threads and returns the one it replaces (null when
// the standard-error writer was in effect). Passing null restores that writer.
DRAVIK_API DravikMessageHandler SetDravikMessageHandler(DravikMessageHandler handler);
