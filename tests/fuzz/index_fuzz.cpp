// Reads arbitrary bytes as an installed font index and checks what the
// list holds afterwards.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kernel/kernel.h"
#include "softfont/index.h"

namespace {

// One private directory for the whole run, removed at exit. The name is
// kept on the heap so that it outlives every exit handler.
const std::string& Directory();

// Runs once, as the initializer of the static in Directory(). It must not call Directory() before
// it returns, since that static is still being initialized; the exit handler may, because it runs
// later. mkdtemp replaces the X's in place, so pattern then holds the real name.
const std::string* MakeDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rx40j-index-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // The handler captures nothing because atexit takes a plain function pointer. The error_code
    // overload keeps a failed removal from throwing out of an exit handler.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Directory(), ignored);
    });
    return new std::string(pattern);
}

const std::string& Directory() {
    static const std::string* directory = MakeDirectory();
    return *directory;
}

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "index_fuzz: %s\n", what);
        std::abort();
    }
}

// The search is bounded by the field's width, so a field without a terminator is reported and not
// read past.
bool TerminatedWithin(const char* field, size_t width) {
    return std::memchr(field, '\0', width) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& directory = Directory();
    FILE* out = std::fopen((directory + "/RX40J.DFI").c_str(), "wb");
    Check(out != nullptr, "cannot write the input file");
    if (size > 0) Check(std::fwrite(data, 1, size, out) == size, "short input file");
    // Closing flushes the buffered bytes, so the reader below sees the whole input.
    std::fclose(out);

    // Counted before the list exists, so the comparison after FontListFree covers the list's own
    // memory as well as the reader's.
    const unsigned blocks = KernelLiveBlocks();
    FONTLIST list;
    Check(FontListInit(&list, 4) == 1, "FontListInit failed");
    ReadIndexFile(&list, directory.c_str());
    Check(list.magic == FONTLIST_MAGIC, "list no longer valid");
    Check(list.count <= list.capacity, "count beyond capacity");
    Check(list.count <= INDEX_MAX_ENTRIES, "more entries than a count can name");
    for (WORD i = 0; i < list.count; ++i) {
        const DFIRECORD& r = list.records[i];
        Check(TerminatedWithin(r.dfiDescription, sizeof r.dfiDescription), "description");
        Check(TerminatedWithin(r.dfiFaceName, sizeof r.dfiFaceName), "face name");
        Check(TerminatedWithin(r.dfiFileName, sizeof r.dfiFileName), "file name");
        // Comes after the terminator check because this call is given no width.
        Check(IsPlainFileName(r.dfiFileName), "file name leaves the directory");
    }
    Check(FontListFree(&list) == 1, "FontListFree failed");
    Check(KernelLiveBlocks() == blocks, "memory block leaked");
    Check(KernelOpenFiles() == 0, "file left open");
    return 0;
}
