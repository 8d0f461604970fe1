// The repair written as the plain sequence of steps over a line list: two passes, the
// three view scans, one join. The library's repairer fuses these steps into two streaming
// passes over the input; tests and the fuzzer hold it to this reference byte for byte.
#pragma once

#include "dxfrepairer.h"

#include <string_view>

[[nodiscard]] DxfRepairResult repairLineByLine(std::string_view bytes);
