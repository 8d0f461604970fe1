/*
 * Defines the virtual destructor out of line.
 */
#include "savedialog.h"

SaveDialog::~SaveDialog() = default;
