// placeholder, replaced by the file stand-ins
#include "platform/kernel/kernel.h"
void KernelResetFileFaults() {}
