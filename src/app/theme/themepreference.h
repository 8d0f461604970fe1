// Remembers the user's choice of theme ("Sistem", "Açık", "Koyu") between runs, in the
// program's settings. The program ties it to its engine's Theme; tests and tools that load
// the screens go without it, start on the system's theme and store nothing.
#pragma once

class QQmlEngine;
class QSettings;

// Sets the engine's Theme to the stored choice and stores every later change. The settings
// must outlive the engine.
void rememberThemeChoice(QQmlEngine &engine, QSettings &settings);
