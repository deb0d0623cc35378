#include "output/text_queue.h"

// Nothing queues text yet: the device-font text path fills this in.
void EmitQueuedText(PDEVICE* /*pdevice*/, int16_t /*row*/) {}
