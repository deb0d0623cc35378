// The font installer "SELFONT": installs soft fonts from a font disk (any
// directory with an index RX40J.DFI and the data files it lists) into the
// font directory, removes installed ones and chooses the one in use.
#pragma once
#include "core/environment.h"
#include "platform/user/dialog.h"

extern "C" {
// The dialog's procedure, over the installer's working copy of the record.
// TRUE for WM_INITDIALOG and the commands IDOK, IDCANCEL and IDC_SELFONTOK;
// FALSE for the rest, the commands it acts on included.
BOOL SELFONTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// Runs the installer, owned by owner, on a copy of environment, loading the
// template from instance. Result 1 (Ok): the copy, with its dxSelectFont
// and dxLoadedFont, goes back into environment and the font directory's
// index has been rewritten. Result -1: IDS_CANT_START_DIALOG ("Unable to
// start dialog") has been shown. Any other result leaves environment as it was.
// Data files copied or deleted while the dialog ran stay so.
int16_t RunFontInstaller(HINSTANCE instance, HWND owner, ENVIRONMENT* environment);

// The name data files are copied under, beside their final name, before
// they replace it.
constexpr const char* COPY_TEMP_NAME = "RX40JSFP.$$$";

// Whether name may be used as a font data file: a plain file name that is
// none of the names the font directory keeps for itself (the index, and
// the temporary names of the index and of a copy), compared without case.
BOOL IsFontDataName(LPCSTR name);

// 1 when the file exists (OpenFile with OF_EXIST gives a handle), else 0.
BOOL FileExists(LPCSTR path);
// Deletes directory\name; 1 unless the deletion failed. 0 also, deleting
// nothing, for an empty directory or a name IsFontDataName refuses.
BOOL DeleteFontFile(LPCSTR directory, LPCSTR name);
// Copies sourceDirectory\name to destinationDirectory\name: 1 on success,
// 0 on failure. The copy is written under COPY_TEMP_NAME beside the
// destination and renamed into place only when complete, so a failed copy
// leaves the destination as it was. When both names are the same host
// file (installing from the font directory itself) nothing is copied and
// the result is whether the file exists. Empty directories and names
// IsFontDataName refuses give 0.
BOOL CopyFontFile(LPCSTR destinationDirectory, LPCSTR sourceDirectory, LPCSTR name);
