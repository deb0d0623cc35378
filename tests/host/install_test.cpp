// cmake --install puts a working rx40j on a prefix: the program in bin,
// the driver module, the program's own modules and the platform library in
// lib/rx40j, the manual page and the completion; the installed program
// prints as the built one does.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/host/documents/fixtures.h"
#include "tests/host/program.h"

namespace {

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Install, TheInstalledProgramRunsFromItsPrefix) {
    TempDir dir;
    const std::string root = dir.File("root"), prefix = "/opt/rx40j-test";
    ASSERT_EQ(Shell("DESTDIR=" + root + " " RX40J_CMAKE " --install " RX40J_BUILD_DIR " --prefix " +
                    prefix + " >" + dir.File("install.log") + " 2>&1"),
              0)
        << ReadHostFile(dir.File("install.log"));
    const std::string installed = root + prefix;
    for (const char* file : {"/bin/rx40j", "/lib/rx40j/RX40J.so", "/lib/rx40j/librx40jwin.so",
                             "/lib/rx40j/librx40j_pdf.so", "/lib/rx40j/librx40j_images.so",
                             "/lib/rx40j/librx40j_preview.so", "/share/man/man1/rx40j.1",
                             "/share/bash-completion/completions/rx40j"})
        EXPECT_TRUE(HostFileExists(installed + file)) << file;
    EXPECT_FALSE(HostFileExists(installed + "/bin/RX40J.so"));

    // Run from elsewhere, with nothing telling it where the module is.
    const std::string run =
        "cd " + dir.path() + " && env -u RX40J_MODULE_PATH RX40J_STATE_DIR=" + dir.path() +
        " RX40J_WININI=" + dir.File("win.ini") + " " + installed + "/bin/rx40j ";
    EXPECT_EQ(Shell(run + "--version >" + dir.File("version")), 0);
    EXPECT_EQ(ReadHostFile(dir.File("version")).rfind("rx40j ", 0), 0u);
    ASSERT_EQ(Shell(run + "print --test-page -o installed.prn --preview installed.png"), 0);
    ASSERT_EQ(Shell("cd " + dir.path() + " && RX40J_STATE_DIR=" + dir.path() + " RX40J_WININI=" +
                    dir.File("win.ini") + " " RX40J_PROGRAM " print --test-page -o built.prn"),
              0);
    EXPECT_EQ(ReadHostFile(dir.File("installed.prn")), ReadHostFile(dir.File("built.prn")));
    EXPECT_GT(ReadHostFile(dir.File("installed.prn")).size(), 1000u);

    // The PDF reader, a module of its own, is found in the library folder.
    WriteHostFile(dir.File("box.pdf"), MakePdf({"0 g 72 648 144 72 re f"}));
    ASSERT_EQ(Shell(run + "print box.pdf -o installed-pdf.prn"), 0);
    ASSERT_EQ(Shell("cd " + dir.path() + " && RX40J_STATE_DIR=" + dir.path() + " RX40J_WININI=" +
                    dir.File("win.ini") + " " RX40J_PROGRAM " print box.pdf -o built-pdf.prn"),
              0);
    EXPECT_EQ(ReadHostFile(dir.File("installed-pdf.prn")), ReadHostFile(dir.File("built-pdf.prn")));
    EXPECT_GT(ReadHostFile(dir.File("installed-pdf.prn")).size(), 1000u);

    // So are the preview's drawing (above) and the image readers: the
    // preview's PNG prints as an image.
    EXPECT_GT(ReadHostFile(dir.File("installed.png")).size(), 1000u);
    ASSERT_EQ(Shell(run + "print installed.png --fit -o installed-png.prn"), 0);
    EXPECT_GT(ReadHostFile(dir.File("installed-png.prn")).size(), 1000u);
}

}  // namespace
