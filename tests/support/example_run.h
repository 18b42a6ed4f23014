// What "Show example data" prints, on every platform: three frames of a fixed sequence for
// four cores.
#pragma once

#include <string>

// Each bar has 30 cells, filled to the nearest cell with halves going up: 25.0% is 7.5 cells,
// drawn as 8. The "all" line is the mean of the cores, so 12.5, 25, 50 and 75 give 40.625, printed
// as 40.6. The closing peak is the highest of those means.
inline const std::string kExampleRun =
    "example: starting synthetic per-core sequence (3 frames, 4 cores)\n"
    "cpu0   [####--------------------------]  12.5%\n"
    "cpu1   [########----------------------]  25.0%\n"
    "cpu2   [###############---------------]  50.0%\n"
    "cpu3   [#######################-------]  75.0%\n"
    "all   [############------------------]  40.6%  (4 cores)\n"
    "cpu0   [######------------------------]  20.0%\n"
    "cpu1   [############------------------]  40.0%\n"
    "cpu2   [##################------------]  60.0%\n"
    "cpu3   [########################------]  80.0%\n"
    "all   [###############---------------]  50.0%  (4 cores)\n"
    "cpu0   [##############################] 100.0%\n"
    "cpu1   [------------------------------]   0.0%\n"
    "cpu2   [##########--------------------]  33.3%\n"
    "cpu3   [####################----------]  66.7%\n"
    "all   [###############---------------]  50.0%  (4 cores)\n"
    "example: ok (3 frames, 4 cores, peak all 50.0%)\n";
