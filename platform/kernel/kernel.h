// KERNEL services: global memory, files, profile strings, string routines
// and modules. The driver calls these as it would on its 16-bit platform;
// the parts marked "host and test control" are for the programs around it.
#pragma once
#include <functional>
#include <string>

#include "platform/windef.h"

// ---------------------------------------------------------------- memory
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// Returns a handle (nonzero) or 0 when the block cannot be allocated.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Resizes a block; the contents up to the smaller size are kept and, with
// GMEM_ZEROINIT, the new bytes are zero. The block always moves, so a
// pointer taken before the call is stale afterwards. Returns the handle, or
// 0 when the block cannot be grown (it is then left as it was).
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
// Returns the block's address and counts one lock; null for a bad handle.
void* GlobalLock(HGLOBAL mem);
// Undoes one lock; returns nonzero while the block is still locked.
BOOL GlobalUnlock(HGLOBAL mem);
// Returns 0 on success, the handle itself when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL mem);
DWORD GlobalSize(HGLOBAL mem);

// Host and test control.
// Makes allocation number n (counting GlobalAlloc and GlobalReAlloc calls
// from now on, 1 = the next one) fail; with everyAfter, every later one too.
void KernelFailAllocation(unsigned n, bool everyAfter = false);
void KernelResetMemoryFaults();
unsigned KernelLiveBlocks();       // blocks allocated and not yet freed
unsigned KernelAllocationCalls();  // allocation calls since the last reset

// ----------------------------------------------------------------- files
constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_EXIST = 0x4000;

#pragma pack(push, 1)
struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    UINT nErrCode;
    BYTE reserved[4];
    char szPathName[128];
};
#pragma pack(pop)
static_assert(sizeof(OFSTRUCT) == 136);

// A name is a DOS path (backslashes, optional drive letter mapped through the
// drive table) or a host path. A name that does not exist exactly is looked
// up without regard to case, one component at a time.
HFILE _lopen(LPCSTR path, int mode);                       // > 0, or HFILE_ERROR
HFILE _lcreat(LPCSTR path, int attribute);                 // creates or truncates
UINT _lread(HFILE file, void* buffer, UINT count);         // bytes, or 0xFFFF
UINT _lwrite(HFILE file, const void* buffer, UINT count);  // bytes, or 0xFFFF
LONG _llseek(HFILE file, LONG offset, int origin);         // position, or -1
HFILE _lclose(HFILE file);                                 // 0, or HFILE_ERROR
// OF_EXIST: opens and closes the file, returning the handle it had (> 0) or
// -1. OF_DELETE: deletes the file, returning 1 or -1. Fills the OFSTRUCT
// with the host path that was used.
HFILE OpenFile(LPCSTR path, OFSTRUCT* info, UINT style);
// Renames the regular file from to the name to, replacing a file of that
// name in one step, so that to names either its old or its new content
// whatever happens. The content of from is made durable first. Both names
// should be in the same directory. Returns 1, or 0 (nothing changed) when
// from is not a regular file, to names anything but a regular file (a
// link or a device is never replaced), or the host refuses.
BOOL KernelRenameFile(LPCSTR from, LPCSTR to);
// Opens a file as _lopen does, but refuses a name that is a symbolic link.
HFILE KernelOpenNoLink(LPCSTR path, int mode);
// Creates a temporary file for reading and writing under a fixed name: an
// old file or a symbolic link under that name is removed first (never what
// the link points at), and the file is then created exclusively, so a link
// planted meanwhile makes the call fail instead of being written through.
HFILE KernelCreateTemporary(LPCSTR path);

// Host and test control.
// Maps drive letter 'A'..'Z' to a host directory; an empty directory unmaps
// it. By default C: is the host's root directory; RX40J_DRIVES
// ("A=/media/fonts;D=/srv/d") adds mappings when the process starts.
void KernelSetDrive(char letter, const std::string& hostDirectory);
std::string KernelDrive(char letter);
// The host path a DOS or host name resolves to (existing components found
// without regard to case); empty when a drive is not mapped.
std::string KernelHostPath(LPCSTR path);
// For a DOS name of a file below its drive's root: the real host directory
// of the drive and the name's path beneath it with every link resolved
// (below), or with the last component left as it is (last); the file
// services open it beneath that directory. False for host names, a drive's
// root and names that resolve to nothing.
bool KernelSplitAtDrive(LPCSTR path, std::string* root, std::string* below, std::string* last);
// Current DOS drive and directory, used for relative DOS paths. They start
// as the host working directory seen through the drive table.
char KernelCurrentDrive();
std::string KernelCurrentDirectory(char drive);  // "\FONTS", no drive letter
bool KernelSetCurrentDrive(char drive);
bool KernelSetCurrentDirectory(char drive, const std::string& dosDirectory);

enum class FileOp { Read, Write };
enum class FileFault { Fail, Short };
// Makes call number n of the operation (1 = the next one) fail with 0xFFFF,
// or come up short (half the bytes, at least one fewer than asked).
void KernelFailFile(FileOp op, unsigned n, FileFault fault);
void KernelResetFileFaults();
unsigned KernelOpenFiles();

// --------------------------------------------------------------- profile
// WIN.INI is the file named by RX40J_WININI, else rx40j/win.ini under the
// XDG config directory. A private profile name without a directory is
// looked for beside WIN.INI. Section and key names ignore case.
int16_t GetProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue);
int16_t GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                         int16_t size);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR text);
int16_t GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue, LPCSTR file);
int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                int16_t size, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file);

// Writes go into a write-back cache: reads see them at once, and the
// writes of one file reach it together, atomically and under an advisory
// lock, when the write is made outside an operation, on a flush
// (WriteProfileString(NULL, NULL, NULL), or the private form for its file)
// or when the operation ends.

// Host and test control: the host path of WIN.INI.
std::string KernelWinIniPath();
// The host path of a profile file as the profile calls name it (WIN.INI
// when file is null); empty when there is none.
std::string KernelProfilePath(LPCSTR file);
// An operation (one command of a program, say) holds every profile write
// in the cache until it ends; operations nest, and the outermost end
// writes everything back. False when a write-back failed.
void KernelBeginProfileOperation();
bool KernelEndProfileOperation();
// The first profile write that failed since the last clear: the host path
// of the file and the reason, kept until cleared. KernelProfileFailure
// gives the errno value instead, and clears it.
bool KernelProfileWriteFailure(std::string* path, std::string* reason);
void KernelClearProfileWriteFailure();
bool KernelProfileFailure(std::string* path, int* error);

// ---------------------------------------------------------------- strings
LPSTR lstrcpy(LPSTR to, LPCSTR from);
LPSTR lstrcat(LPSTR to, LPCSTR from);
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrlen(LPCSTR text);

// ---------------------------------------------------------------- modules
// Loads a driver module (a shared library carrying a resource section),
// runs its library entry and returns its instance handle; values below 32
// are errors, as on the 16-bit platform. A bare module name is looked for
// beside the running program and in RX40J_MODULE_PATH.
HINSTANCE LoadLibrary(LPCSTR name);
// The folder of the running program.
std::string KernelProgramDirectory();
void FreeLibrary(HINSTANCE instance);
// An entry point by name, or by ordinal when name is MAKEINTRESOURCE(n).
void* GetProcAddress(HINSTANCE instance, LPCSTR name);
inline LPCSTR MAKEINTRESOURCE(uint16_t id) {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

constexpr uint16_t RT_DIALOG = 5;
constexpr uint16_t RT_STRING = 6;
// The bytes of a resource of the module, by numeric id or by name; null
// when it has none. The bytes live until the module is freed.
struct ResourceData {
    const BYTE* bytes;
    DWORD size;
};
bool FindModuleResource(HINSTANCE instance, uint16_t type, LPCSTR name, ResourceData* out);
std::string ModuleFileName(HINSTANCE instance);
