#pragma once
// Start with the desktop session: the XDG autostart entry
// ${XDG_CONFIG_HOME:-~/.config}/autostart/velmora.desktop, which starts the
// program hidden in the tray ("-silence"). Any thread; touches no other file.

#include <string>

// Where the entry lives.
std::string AutoRunEntryPath();

// The Exec= value starting `program` with "-silence": the path quoted and
// escaped by the desktop-entry rules; with `appDir`, through env with
// VELMORA_APP_DIR set to it, so the session starts on the same program
// folder.
std::string AutoRunExecLine(const std::string& program, const std::string& appDir = {});

// Writes the entry (atomically: a complete file or none) when `enabled`,
// else removes it. Returns false when that failed.
bool UpdateAutoRun(bool enabled, const std::string& program, const std::string& appDir = {});

// The program folder this run was pointed at (VELMORA_APP_DIR, when
// absolute), for the entry; empty otherwise.
std::string AutoRunAppDir();

// The running program's own file (/proc/self/exe).
std::string ProgramFilePath();

// What the entry starts: the installed launcher named by VELMORA_LAUNCHER
// (the launcher sets it, and only through it does the program find its
// program folder) when that is an absolute path, else ProgramFilePath().
std::string AutoRunProgram();
