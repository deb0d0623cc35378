// Resource ids of the RX40J module, shared by rx40j.rc and the driver code.
#pragma once

// Messages of the soft-font dialogs.
#define IDS_CANT_CREATE_DIRECTORY 130
#define IDS_CANT_START_DIALOG 131
#define IDS_CANT_SAVE_CONFIGURATION 132
#define IDS_INDEX_DAMAGED 133

// Profile key names of the "Orvex RX-40j" section.
#define IDS_KEY_WIDTH 250
#define IDS_KEY_HEIGHT 251
#define IDS_KEY_UNIT 252
#define IDS_KEY_GRAPHIC 253
#define IDS_KEY_DENSITY 254
#define IDS_KEY_FONTPATH 255
#define IDS_KEY_SELECT 256
#define IDS_KEY_MARGINS 257

// Controls of the setup dialog "USERCONFIG" (Cancel is IDCANCEL, 2).
#define IDC_PAPERLIST 101
#define IDC_PRINTWIDTH 102
#define IDC_PRINTHEIGHT 103
#define IDC_WIDTH 104
#define IDC_WIDTHSPIN 105
#define IDC_HEIGHT 106
#define IDC_HEIGHTSPIN 107
#define IDC_TENTHS 109
#define IDC_MILLIMETERS 110
#define IDC_PORTRAIT 111
#define IDC_LANDSCAPE 112
#define IDC_HIGHDENSITY 113
#define IDC_LOWDENSITY 114
#define IDC_NORMALSPEED 115
#define IDC_HIGHSPEED 116
#define IDC_FONTS 117
#define IDC_ABOUT 118
#define IDC_CONFIGOK 119
#define IDC_WARNING 132

// Controls of the font-directory dialog "SELDIR" (Ok and Cancel are 1 and 2).
#define IDC_FONTDIR 120
#define IDC_CURRENTDIR 121

// Controls of the font installer "SELFONT".
#define IDC_FONTINUSE 122
#define IDC_INSTALLED 123
#define IDC_SOURCEDIR 124
#define IDC_SOURCE 125
#define IDC_USE 126
#define IDC_REMOVE 127
#define IDC_ADDFONT 128
#define IDC_FONTDISK 129
#define IDC_RELOAD 130
#define IDC_SELFONTOK 131
