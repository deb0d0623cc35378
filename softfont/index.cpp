#include "softfont/index.h"

#include <cstring>

#include "platform/kernel/kernel.h"
#include "resources/rx40j.h"
#include "softfont/message.h"

namespace {

constexpr DWORD kRecordSize = sizeof(DFIRECORD);
constexpr const char kIndexHeader[] = "[RX-40j]";
// directory + "\" + "RX40J.DFI" + NUL must fit; longer directories are
// refused rather than cut, as a cut path would name another file.
constexpr int kPathSize = 260;

bool IsValid(const FONTLIST* list) { return list != nullptr && list->magic == FONTLIST_MAGIC; }

void Clear(FONTLIST* list) { std::memset(list, 0, sizeof *list); }

// Copies text into a field of size bytes, cutting it to size - 1
// characters: a longer line never runs past the field.
void CopyField(char* field, int size, const char* text) {
    int n = 0;
    while (n < size - 1 && text[n] != '\0') {
        field[n] = text[n];
        ++n;
    }
    std::memset(field + n, 0, static_cast<size_t>(size - n));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Builds directory\RX40J.DFI; false when it would not fit.
bool IndexPath(LPCSTR directory, char (&path)[kPathSize]) {
    return DirectoryFileName(directory, INDEX_FILE_NAME, path, kPathSize);
}

}  // namespace

BOOL ReadIndexEntry(HFILE file, DFIRECORD* record) {
    char line[INDEX_LINE_SIZE];
    std::memset(record, 0, sizeof *record);
    if (!ReadIndexLine(file, line)) return false;
    CopyField(record->dfiDescription, DFI_DESCRIPTION_SIZE, line);
    if (!ReadIndexLine(file, line)) return false;
    CopyField(record->dfiFaceName, DFI_FACENAME_SIZE, line);
    if (!ReadIndexLine(file, line)) return false;
    CopyField(record->dfiFileName, DFI_FILENAME_SIZE, line);
    if (!IsPlainFileName(record->dfiFileName)) return false;

    // The number lines, in file order, with their digit counts.
    static constexpr int kDigits[5] = {2, 2, 4, 4, 4};
    WORD values[5];
    for (int k = 0; k < 5; ++k) {
        if (!ReadIndexLine(file, line)) return false;
        // Only the first digits count; text after them is ignored, as the
        // value never reads further.
        if (!IsHexNumber(line, kDigits[k])) return false;
        values[k] = ParseHex(line, kDigits[k]);
    }
    record->dfiPitchFamily = static_cast<BYTE>(values[0]);
    record->dfiItalic = static_cast<BYTE>(values[1]);
    record->dfiWeight = values[2];
    record->dfiCodePage = values[3];
    record->dfiFontId = values[4];
    return true;
}

// ------------------------------------------------------------------ list

BOOL FontListInit(FONTLIST* list, WORD n) {
    if (list == nullptr) return 0;
    Clear(list);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n * kRecordSize);
    if (block == 0) return 0;
    void* records = GlobalLock(block);
    if (records == nullptr) {
        GlobalFree(block);
        return 0;
    }
    list->block = block;
    list->records = static_cast<DFIRECORD*>(records);
    list->growth = n;
    list->capacity = n;
    list->count = 0;
    list->magic = FONTLIST_MAGIC;
    return 1;
}

BOOL FontListAppend(FONTLIST* list, const DFIRECORD* record) {
    // A list that was never set up stores nothing and reports failure.
    if (!IsValid(list) || record == nullptr) return 0;
    if (list->count >= list->capacity) {
        // A list made with no growth, or one whose capacity would pass the
        // 16-bit count, stays full instead of wrapping.
        DWORD capacity = DWORD{list->capacity} + list->growth;
        if (list->growth == 0 || capacity > 0xFFFF) return 0;
        GlobalUnlock(list->block);
        HGLOBAL grown =
            GlobalReAlloc(list->block, capacity * kRecordSize, GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (grown == 0) {
            // The old block is intact: lock it again and keep the list.
            list->records = static_cast<DFIRECORD*>(GlobalLock(list->block));
            return 0;
        }
        void* records = GlobalLock(grown);
        if (records == nullptr) {
            GlobalFree(grown);
            Clear(list);
            return 0;
        }
        list->block = grown;
        list->records = static_cast<DFIRECORD*>(records);
        list->capacity = static_cast<WORD>(capacity);
    }
    std::memcpy(&list->records[list->count], record, kRecordSize);
    ++list->count;
    return 1;
}

BOOL FontListRemove(FONTLIST* list, int16_t i) {
    if (!IsValid(list) || i < 0 || i >= list->count) return 0;
    // One overlapping move of the records after i; nothing for the last.
    std::memmove(&list->records[i], &list->records[i + 1],
                 static_cast<size_t>(list->count - i - 1) * kRecordSize);
    --list->count;
    return 1;
}

BOOL FontListGet(const FONTLIST* list, DFIRECORD* out, int16_t i) {
    if (!IsValid(list) || out == nullptr || i < 0 || i >= list->count) return 0;
    std::memcpy(out, &list->records[i], kRecordSize);
    return 1;
}

BOOL FontListFree(FONTLIST* list) {
    if (!IsValid(list) || list->block == 0) return 0;
    GlobalUnlock(list->block);
    GlobalFree(list->block);
    Clear(list);
    return 1;
}

// ------------------------------------------------------- lines and digits

BOOL ReadIndexLine(HFILE file, LPSTR out) {
    char line[INDEX_LINE_CHARS];
    int length = 0;
    while (length < INDEX_LINE_CHARS) {
        char c;
        if (_lread(file, &c, 1) != 1) return 0;
        if (c == '\r') {
            // The byte after a CR is taken as its LF, whatever it is.
            char lf;
            if (_lread(file, &lf, 1) != 1) return 0;
            break;
        }
        line[length++] = c;
    }
    // A line of 80 characters without a CR ends there; the next bytes of
    // the file begin the next line.
    int first = 0;
    while (first < length && line[first] == ' ') ++first;
    while (length > first && line[length - 1] == ' ') --length;
    std::memcpy(out, line + first, static_cast<size_t>(length - first));
    out[length - first] = '\0';
    return 1;
}

BOOL WriteIndexLine(HFILE file, LPCSTR text) {
    int length = lstrlen(text);
    // An empty line writes no text bytes, only its CR LF.
    if (length > 0 && _lwrite(file, text, static_cast<UINT>(length)) != length) return 0;
    return _lwrite(file, "\r\n", 2) == 2;
}

WORD ParseHex(LPCSTR text, int n) {
    WORD value = 0;
    for (int k = 0; k < n && text[k] != '\0'; ++k) {
        int digit = HexDigit(text[k]);
        value = static_cast<WORD>(value * 16 + (digit < 0 ? 0 : digit));
    }
    return value;
}

BOOL IsHexNumber(LPCSTR text, int n) {
    if (text == nullptr) return 0;
    for (int k = 0; k < n; ++k)
        if (HexDigit(text[k]) < 0) return 0;  // also stops at the NUL
    return 1;
}

const char* FormatHex(WORD value, int n) {
    static char buffer[5];
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (n != 2 && n != 4) return buffer;
    for (int k = 0; k < n; ++k) buffer[k] = kDigits[(value >> (4 * (n - 1 - k))) & 0xF];
    buffer[n] = '\0';
    return buffer;
}

BOOL IsPlainFileName(LPCSTR name) {
    if (name == nullptr || name[0] == '\0') return 0;
    if (lstrcmp(name, ".") == 0 || lstrcmp(name, "..") == 0) return 0;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') return 0;
    return 1;
}

BOOL DirectoryFileName(LPCSTR directory, LPCSTR name, LPSTR out, int size) {
    if (out == nullptr || size <= 0) return 0;
    out[0] = '\0';
    if (directory == nullptr || !IsPlainFileName(name)) return 0;
    if (lstrlen(directory) + 1 + lstrlen(name) >= size) return 0;
    lstrcpy(out, directory);
    lstrcat(out, "\\");
    lstrcat(out, name);
    return 1;
}

// ------------------------------------------------------------ index file

HFILE OpenIndexFile(LPCSTR directory, WORD* count) {
    char path[kPathSize];
    if (!IndexPath(directory, path)) return HFILE_ERROR;
    HFILE file = _lopen(path, OF_READ);
    if (file <= 0) return HFILE_ERROR;
    char line[INDEX_LINE_SIZE];
    // The header must match exactly (trailing blanks are trimmed by the
    // line reader); the count line must be two hexadecimal digits.
    if (ReadIndexLine(file, line) && lstrcmp(line, kIndexHeader) == 0 &&
        ReadIndexLine(file, line) && IsHexNumber(line, 2)) {
        *count = ParseHex(line, 2);
        return file;
    }
    _lclose(file);
    return HFILE_ERROR;
}

BOOL ReadIndexFile(FONTLIST* list, LPCSTR directory, BOOL* cut) {
    if (cut != nullptr) *cut = 0;
    if (!IsValid(list)) return 0;
    WORD n = 0;
    HFILE file = OpenIndexFile(directory, &n);
    if (file <= 0) {
        // An index that is there but whose first lines do not read is cut
        // short too: nothing of it is known.
        char path[kPathSize];
        OFSTRUCT info;
        if (cut != nullptr && IndexPath(directory, path) && OpenFile(path, &info, OF_EXIST) > 0)
            *cut = 1;
        return 0;
    }
    BOOL result = 1;
    for (WORD k = 0; k < n && result == 1; ++k) {
        DFIRECORD record;
        // A missing or malformed entry ends reading; the entries before it
        // stay in the list.
        result = ReadIndexEntry(file, &record) ? FontListAppend(list, &record) : 0;
    }
    if (result != 1 && cut != nullptr) {
        // Entries that end with the file (its count too large) are all it
        // holds; stopping before its end leaves some of it unread.
        const LONG at = _llseek(file, 0, 1);
        const LONG end = _llseek(file, 0, 2);
        *cut = at < 0 || end < 0 || at < end;
    }
    _lclose(file);
    return result;
}

namespace {

// Writes n records as directory\RX40J.DFI: under INDEX_TEMP_NAME beside it,
// created afresh (never through a link left under that name), and renamed
// over the index only once complete. False, with the old index as it was
// and no temporary file left, on any failure.
bool WriteIndex(const DFIRECORD* records, WORD n, LPCSTR directory) {
    char path[kPathSize], temp[kPathSize];
    if (!IndexPath(directory, path) ||
        !DirectoryFileName(directory, INDEX_TEMP_NAME, temp, kPathSize))
        return false;
    HFILE file = KernelCreateTemporary(temp);
    if (file <= 0) return false;
    BOOL ok = WriteIndexLine(file, kIndexHeader) && WriteIndexLine(file, FormatHex(n, 2));
    for (WORD k = 0; k < n && ok; ++k) {
        // Writing stops at the first error.
        const DFIRECORD& r = records[k];
        // A text field is written up to its width even when a caller left
        // it without its NUL.
        char description[DFI_DESCRIPTION_SIZE], face[DFI_FACENAME_SIZE], name[DFI_FILENAME_SIZE];
        CopyField(description, DFI_DESCRIPTION_SIZE, r.dfiDescription);
        CopyField(face, DFI_FACENAME_SIZE, r.dfiFaceName);
        CopyField(name, DFI_FILENAME_SIZE, r.dfiFileName);
        ok = WriteIndexLine(file, description) && WriteIndexLine(file, face) &&
             WriteIndexLine(file, name) && WriteIndexLine(file, FormatHex(r.dfiPitchFamily, 2)) &&
             WriteIndexLine(file, FormatHex(r.dfiItalic, 2)) &&
             WriteIndexLine(file, FormatHex(r.dfiWeight, 4)) &&
             WriteIndexLine(file, FormatHex(r.dfiCodePage, 4)) &&
             WriteIndexLine(file, FormatHex(r.dfiFontId, 4));
    }
    ok = _lclose(file) == 0 && ok;
    if (!ok || !KernelRenameFile(temp, path)) {
        OFSTRUCT info;
        OpenFile(temp, &info, OF_DELETE);
        return false;
    }
    return true;
}

}  // namespace

BOOL WriteIndexFile(const FONTLIST* list, LPCSTR directory, HWND owner) {
    // An invalid list leaves the file as it is.
    if (!IsValid(list)) return 0;
    // The count has two digits: a longer list is written as its first 255
    // records so that the file stays consistent with its count.
    WORD n = list->count < INDEX_MAX_ENTRIES ? list->count : INDEX_MAX_ENTRIES;
    if (!WriteIndex(list->records, n, directory)) {
        // The old index stays; the user is told the list was not saved.
        ShowMessage(owner, IDS_CANT_SAVE_CONFIGURATION);
        return 0;
    }
    return n == list->count;
}

BOOL CreateIndexFile(LPCSTR directory) { return WriteIndex(nullptr, 0, directory); }
