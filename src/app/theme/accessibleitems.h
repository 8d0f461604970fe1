// How the program's items appear to assistive technology (AT-SPI on Linux, UI Automation on
// Windows): Qt Quick's own interface with the states Qt 6.4 leaves out. A disabled item is
// reported disabled and not focusable (6.4 reports it enabled), the states of an
// AccessibleState attached to the item (busy, active descendant) are added, and a hidden
// password's value is its mask, not the typed text, and its name is
// AccessibleState.passwordFieldName.
#pragma once

// Makes every accessible Qt Quick item of the process report those states. Call once, after
// the application object exists and before the first window is shown.
void installAccessibleItems();
