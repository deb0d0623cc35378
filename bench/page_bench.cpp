// Whole pages through the driver: added once the band loop sends bands.
#include "bench/pages.h"

void RegisterPageBenchmarks() {}

bool PrintPageThroughDriver(const BandSet&) { return false; }
