// The soft-font index file RX40J.DFI, its entries (DFIRECORD) and the
// growable in-memory list of them (FONTLIST), with the line and hexadecimal
// routines that read and write the file.
//
// The file is plain 8-bit text, every line ended by CR LF:
//   "[RX-40j]"
//   N, the number of entries, as two hexadecimal digits (at most 255)
//   N entries of eight lines: description, face name, file name, then
//   pitch-and-family (2 digits), italic (2), weight (4), code page (4) and
//   font id (4), uppercase hexadecimal with leading zeros.
#pragma once
#include <cstddef>

#include "platform/windef.h"

// Text field widths of a DFIRECORD, terminating NUL included.
constexpr int DFI_DESCRIPTION_SIZE = 40;
constexpr int DFI_FACENAME_SIZE = 32;
constexpr int DFI_FILENAME_SIZE = 14;

#pragma pack(push, 1)
// One installed soft font, one entry of an index file. Copied whole between
// the file reader, the lists, the list boxes and the catalogue loader.
struct DFIRECORD {
    char dfiDescription[DFI_DESCRIPTION_SIZE];  // text shown in the installer
    char dfiFaceName[DFI_FACENAME_SIZE];
    char dfiFileName[DFI_FILENAME_SIZE];  // data file, same directory
    BYTE dfiPitchFamily;                  // pitch in bits 0-1, family 4-7
    BYTE dfiItalic;                       // nonzero for an italic face
    WORD dfiWeight;                       // 400 normal, 700 bold
    WORD dfiCodePage;                     // 437, anything else is 850
    WORD dfiFontId;                       // printer-side identity
};
#pragma pack(pop)
static_assert(sizeof(DFIRECORD) == 94);
static_assert(offsetof(DFIRECORD, dfiDescription) == 0);
static_assert(offsetof(DFIRECORD, dfiFaceName) == 40);
static_assert(offsetof(DFIRECORD, dfiFileName) == 72);
static_assert(offsetof(DFIRECORD, dfiPitchFamily) == 86);
static_assert(offsetof(DFIRECORD, dfiItalic) == 87);
static_assert(offsetof(DFIRECORD, dfiWeight) == 88);
static_assert(offsetof(DFIRECORD, dfiCodePage) == 90);
static_assert(offsetof(DFIRECORD, dfiFontId) == 92);

constexpr WORD FONTLIST_MAGIC = 477;

// A growable array of DFIRECORDs in one movable global block, kept locked
// while the list is valid. Records 0..count-1 are in use, without gaps.
// Only the list routines change it; others read records and count.
struct FONTLIST {
    WORD magic;          // FONTLIST_MAGIC while valid
    HGLOBAL block;       // capacity * sizeof(DFIRECORD) bytes
    DFIRECORD* records;  // the locked block
    WORD growth;         // records added each time the list is full
    WORD count;          // records in use
    WORD capacity;       // records the block holds
};

// Clears the list and allocates a zero-filled block of n records; capacity
// and growth become n. Returns 1, or 0 (list all zero, invalid) when the
// block cannot be had.
BOOL FontListInit(FONTLIST* list, WORD n);
// Copies the record to position count, growing the block by growth records
// first when it is full. Returns 1; 0 for an invalid list or when the block
// cannot grow (the list then keeps its records, capacity and block).
BOOL FontListAppend(FONTLIST* list, const DFIRECORD* record);
// Removes record i, moving the later ones down. 0 for an invalid list or i
// outside 0..count-1.
BOOL FontListRemove(FONTLIST* list, int16_t i);
// Copies record i to out. 0 for an invalid list or index.
BOOL FontListGet(const FONTLIST* list, DFIRECORD* out, int16_t i);
// Frees the block and clears the whole list. 0 for an invalid list.
BOOL FontListFree(FONTLIST* list);

// Longest line ReadIndexLine stores, and the buffer it needs for it.
constexpr int INDEX_LINE_CHARS = 80;
constexpr int INDEX_LINE_SIZE = INDEX_LINE_CHARS + 1;
// The most entries one index file holds (its count has two digits).
constexpr WORD INDEX_MAX_ENTRIES = 255;

// Reads one line (at most INDEX_LINE_CHARS characters, the rest of a longer
// line becoming the next one) into out, which holds INDEX_LINE_SIZE bytes,
// with blanks trimmed from both ends. A CR ends the line and the byte after
// it is dropped unread. Returns 1, or 0 with out unchanged when the file
// ended or a read failed before the line was complete.
BOOL ReadIndexLine(HFILE file, LPSTR out);
// Writes text and CR LF; 1 when every byte was written.
BOOL WriteIndexLine(HFILE file, LPCSTR text);

// The value of the first n characters of text as hexadecimal digits
// ("0"-"9", "A"-"F" or "a"-"f"). Reading stops early at the terminating
// NUL; any other character counts as a 0 digit. Callers check the text
// with IsHexNumber first where the value matters.
WORD ParseHex(LPCSTR text, int n);
// Whether the first n characters of text are all hexadecimal digits
// (characters after them are not looked at).
BOOL IsHexNumber(LPCSTR text, int n);
// n = 2: two uppercase digits of bits 7..0; n = 4: four of bits 15..0. The
// text is in one static buffer that the next call overwrites; for any other
// n the buffer is returned as it was.
const char* FormatHex(WORD value, int n);

// Whether name is usable as the name of a file inside the index file's own
// directory: not empty, not "." or "..", and without '\\', '/' or ':'.
// Every reader of index lines checks file names with it.
BOOL IsPlainFileName(LPCSTR name);

// The index file's name, appended to a directory after a backslash.
constexpr const char* INDEX_FILE_NAME = "RX40J.DFI";
// The name the index is written under, beside it, before it replaces it.
constexpr const char* INDEX_TEMP_NAME = "RX40JDFI.$$$";

// Builds directory\name (a backslash between) into out, which holds size
// bytes. Returns 1; 0, with out empty, when name is not a plain file name
// (IsPlainFileName) or the result would not fit: a name from an index never
// reaches outside its directory, and a path is never cut into another one.
BOOL DirectoryFileName(LPCSTR directory, LPCSTR name, LPSTR out, int size);

// Opens directory\RX40J.DFI for reading and reads its first two lines;
// returns the file (> 0) with count set to the entries it announces, or
// HFILE_ERROR when there is no such file or its header or count is wrong.
HFILE OpenIndexFile(LPCSTR directory, WORD* count);
// Reads the eight lines of one entry into record. 0 when a line is
// missing, a number line is not all hexadecimal digits, or the file name
// would leave the index's directory (IsPlainFileName).
BOOL ReadIndexEntry(HFILE file, DFIRECORD* record);

// Appends the entries of directory\RX40J.DFI to a valid list. Returns 1
// when the file had the right first line and every entry was read and
// appended; 0 otherwise, entries appended before the failure staying.
// *cut (when given) is 1 when an index was there but reading stopped before
// the end of the file (a read that failed, an entry that does not read),
// so that the file may hold more fonts than the list: such an index must
// not be rewritten from the list.
BOOL ReadIndexFile(FONTLIST* list, LPCSTR directory, BOOL* cut = nullptr);
// Writes the list as directory\RX40J.DFI. The file is written under
// INDEX_TEMP_NAME beside it (created afresh, never through a link left
// under that name) and renamed over the old index only once it is complete,
// so a failure at any point leaves the old index as it was; such a failure
// (the file cannot be created, written or put in place, or the index is a
// link) is reported with IDS_CANT_SAVE_CONFIGURATION to owner. Returns 1
// when the whole list was written.
BOOL WriteIndexFile(const FONTLIST* list, LPCSTR directory, HWND owner);
// Writes an index without entries as directory\RX40J.DFI, the same way.
// Returns 1 when it is in place.
BOOL CreateIndexFile(LPCSTR directory);
