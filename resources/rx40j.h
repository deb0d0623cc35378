// Resource ids of the RX40J module, shared by rx40j.rc and the driver code.
#pragma once

// Messages of the soft-font dialogs.
#define IDS_CANT_CREATE_DIRECTORY 130
#define IDS_CANT_START_DIALOG 131
#define IDS_CANT_SAVE_CONFIGURATION 132

// Profile key names of the "Orvex RX-40j" section.
#define IDS_KEY_WIDTH 250
#define IDS_KEY_HEIGHT 251
#define IDS_KEY_UNIT 252
#define IDS_KEY_GRAPHIC 253
#define IDS_KEY_DENSITY 254
#define IDS_KEY_FONTPATH 255
#define IDS_KEY_SELECT 256
#define IDS_KEY_MARGINS 257
