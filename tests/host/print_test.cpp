// rx40j print: images in, the printer's byte stream out; bad input leaves
// no output file. (Text files are tested in text_print_test.cpp.)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/monobitmap.h"
#include "host/read_limited.h"
#include "tests/host/program.h"

namespace {

class PrintCommand : public DriverTest {};

TEST_F(PrintCommand, ReadsPlainAndRawPbm) {
    // The same 10 x 2 image each way: a black dot at (0,0), (9,0) and (4,1).
    // The last raw file sets its padding bits, which must come out white.
    const std::pair<const char*, std::string> files[] = {
        {"plain.pbm", "P1\n# a comment\n10 2\n1 0 0 0 0 0 0 0 0 1\n0000100000\n"},
        {"raw.pbm", std::string("P4 10 2\n\x80\x40\x08\x00", 12)},
        {"raw-padded.pbm", std::string("P4 10 2\n\x80\x7F\x08\x3F", 12)},
    };
    for (const auto& [name, bytes] : files) {
        WriteHostFile(dir_.File(name), bytes);
        // From the file, and from its bytes as rx40j print hands them over.
        for (bool fromFile : {true, false}) {
            MonoBitmap image;
            std::string error;
            ASSERT_TRUE(fromFile ? ReadPbm(dir_.File(name), &image, &error)
                                 : ReadPbm(bytes, dir_.File(name), &image, &error))
                << error;
            ASSERT_EQ(image.width(), 10);
            ASSERT_EQ(image.height(), 2);
            EXPECT_EQ(image.widthBytes(), 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 10; ++x)
                    EXPECT_EQ(image.Black(x, y),
                              (x == 0 && y == 0) || (x == 9 && y == 0) || (x == 4 && y == 1))
                        << name << " " << x << "," << y;
            // The padding beyond the image is white, as GDI's bitmaps are.
            EXPECT_EQ(image.Row(0)[1] & 0x3F, 0x3F) << name;
            EXPECT_EQ(image.Row(1)[1] & 0x3F, 0x3F) << name;
        }
    }
    MonoBitmap image;
    std::string error;
    EXPECT_FALSE(ReadPbm(dir_.File("missing.pbm"), &image, &error));
    EXPECT_EQ(error, "cannot read " + dir_.File("missing.pbm") + ": No such file or directory");
}

// Raw rows are copied as whole bytes: rows of whole bytes, rows with a
// partial last byte, and bitmap rows padded to a word past the PBM row.
TEST_F(PrintCommand, RawPbmRowsKeepEveryDot) {
    for (int width : {8, 16, 17, 23, 33}) {
        const int height = 3;
        const int rowBytes = (width + 7) / 8;
        std::string bits;
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < rowBytes; ++i)
                bits += static_cast<char>((y * 37 + i * 91 + width) & 0xFF);
        const std::string bytes =
            "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + bits;
        MonoBitmap image;
        std::string error;
        ASSERT_TRUE(ReadPbm(bytes, "image.pbm", &image, &error)) << error;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 8 * image.widthBytes(); ++x) {
                const bool black =
                    x < width && (bits[y * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
                EXPECT_EQ((image.Row(y)[x / 8] & (0x80 >> (x % 8))) == 0, black)
                    << "width " << width << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PrintCommand, BadInputExitsTwoAndWritesNothing) {
    const std::pair<const char*, std::string> inputs[] = {
        {"bad-header.pbm", "P4\nnot a size"},
        {"short-raw.pbm", std::string("P4 16 4\n\xff\xff", 10)},
        {"short-plain.pbm", "P1 3 3 0 1 0 1"},
        {"bad-digit.pbm", "P1 2 1 0 2"},
        {"zero.pbm", "P1 0 5\n"},
        {"huge.pbm", "P4 99999999 99999999\n"},
    };
    WriteHostFile(dir_.File("out.prn"), "older");
    for (const auto& [name, bytes] : inputs) {
        WriteHostFile(dir_.File(name), bytes);
        std::string err;
        EXPECT_EQ(RunProgram(dir_, "print " + dir_.File(name) + " -o " + dir_.File("out.prn"),
                             nullptr, &err),
                  2)
            << name;
        EXPECT_NE(err.find(name), std::string::npos) << err;
        EXPECT_EQ(ReadHostFile(dir_.File("out.prn")), "older") << name;
    }
    std::string err;
    EXPECT_EQ(RunProgram(dir_, "print " + dir_.File("missing.pbm") + " -o " + dir_.File("new.prn"),
                         nullptr, &err),
              2);
    EXPECT_FALSE(HostFileExists(dir_.File("new.prn")));
    EXPECT_EQ(RunProgram(dir_, "print -o " + dir_.File("new.prn"), nullptr, &err), 2);
    EXPECT_EQ(RunProgram(dir_, "print " + dir_.File("zero.pbm"), nullptr, &err), 2);
}

TEST_F(PrintCommand, BlankImagePrintsTheBlankPageStream) {
    WriteHostFile(dir_.File("white.pbm"), "P1 8 8\n" + std::string(64, '0'));
    std::string err;
    ASSERT_EQ(RunProgram(dir_,
                         "print " + dir_.File("white.pbm") + " -o " + dir_.File("out.prn") +
                             " --paper Letter --unit tenths",
                         nullptr, &err),
              0)
        << err;
    const unsigned char expected[] = {0x18, 0x1B, 0x5B, 0x54, 0x04, 0x00, 0x00, 0x00, 0x03,
                                      0x52, 0x1B, 0x36, 0x1B, 0x49, 0x02, 0x1B, 0x49, 0x02,
                                      0x1B, 0x43, 0x00, 0x0B, 0x1B, 0x58, 0x00, 0x55, 0x0D,
                                      0x1C, 0x43, 0x4A, 0x04, 0x6C, 0x0D, 0x0C};
    EXPECT_EQ(ReadHostFile(dir_.File("out.prn")),
              std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// A raw PBM file, read straight into its page, prints the job its bytes
// print when they come as a stream: rows of whole words (turned where they
// lie) and of odd bytes (each moved to its padded place), inked rows among
// blank ones, black padding bits, a blank tail.
TEST_F(PrintCommand, ARawPbmFilePrintsAsItsBytesDoFromAStream) {
    for (const int width : {320, 1001, 2999}) {
        SCOPED_TRACE(width);
        const int height = 400;
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        std::string bytes = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
        for (int y = 0; y < height; ++y) {
            std::string row(rowBytes, '\0');
            if (y % 97 < 20) {
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = static_cast<char>((y * 13 + i * 7) & 0x91);
            }
            row[rowBytes - 1] = static_cast<char>(row[rowBytes - 1] | (0xFF >> (width % 8)));
            bytes += row;
        }
        WriteHostFile(dir_.File("image.pbm"), bytes + "\n");
        std::string err;
        ASSERT_EQ(
            RunProgram(dir_, "print " + dir_.File("image.pbm") + " -o " + dir_.File("file.prn"),
                       nullptr, &err),
            0)
            << err;
        ASSERT_EQ(
            RunProgram(dir_,
                       "print - -o " + dir_.File("stream.prn") + " < " + dir_.File("image.pbm"),
                       nullptr, &err),
            0)
            << err;
        const std::string printed = ReadHostFile(dir_.File("file.prn"));
        EXPECT_GT(printed.size(), 1000u);
        EXPECT_EQ(printed, ReadHostFile(dir_.File("stream.prn")));
    }
}

TEST_F(PrintCommand, ThePortsSettingsPrintTheJobAndFlagsChangeThemForItOnly) {
    WriteHostFile(dir_.File("dot.pbm"), "P1 2 1\n1 0\n");
    std::string err;
    auto print = [&](const std::string& flags, const std::string& out) {
        EXPECT_EQ(RunProgram(
                      dir_, "print " + dir_.File("dot.pbm") + " -o " + dir_.File(out) + " " + flags,
                      nullptr, &err),
                  0)
            << err;
        return ReadHostFile(dir_.File(out));
    };
    std::string lowByFlag = print("--density 180", "flag.prn");
    std::string highDefault = print("", "default.prn");
    ASSERT_NE(lowByFlag, highDefault);
    ASSERT_EQ(RunProgram(dir_, "config --port P2: --density 180", nullptr, &err), 0) << err;
    EXPECT_EQ(print("--port P2:", "port.prn"), lowByFlag);
    EXPECT_EQ(print("--port P2: --density 360", "override.prn"), highDefault);
    // The flag changed that job only: the port still prints at 180 dpi.
    EXPECT_EQ(print("--port P2:", "again.prn"), lowByFlag);
    EXPECT_EQ(RunProgram(dir_, "print " + dir_.File("dot.pbm") + " -o x --landscape --portrait",
                         nullptr, &err),
              2);
}

// One input holds at most the limit: a larger file is refused before it is
// read, a stream once it passes the limit; what is no file is refused.
TEST_F(PrintCommand, InputsAreCappedAndOnlyFilesAndStreamsAreRead) {
    WriteHostFile(dir_.File("nine"), "123456789");
    WriteHostFile(dir_.File("eight"), "12345678");
    ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(dir_.File("adir"));
    std::string bytes, error;
    EXPECT_TRUE(ReadLimited(dir_.File("eight"), &bytes, &error, 8)) << error;
    EXPECT_EQ(bytes, "12345678");
    EXPECT_FALSE(ReadLimited(dir_.File("nine"), &bytes, &error, 8));
    EXPECT_NE(error.find("the most one input may hold"), std::string::npos) << error;
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadLimited("/dev/zero", &bytes, &error, 1 << 20));
    EXPECT_NE(error.find("/dev/zero is larger than 1 MB"), std::string::npos) << error;
    EXPECT_FALSE(ReadLimited(dir_.File("adir"), &bytes, &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    // A FIFO is a stream: read as its writer sends it.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        FILE* f = std::fopen(dir_.File("fifo").c_str(), "w");
        if (f != nullptr) std::fputs("from a pipe", f);
        _exit(f != nullptr && std::fclose(f) == 0 ? 0 : 1);
    }
    EXPECT_TRUE(ReadLimited(dir_.File("fifo"), &bytes, &error)) << error;
    EXPECT_EQ(bytes, "from a pipe");
    int status = 0;
    waitpid(writer, &status, 0);

    // The program stops with the message instead of growing without end.
    std::string err;
    EXPECT_EQ(RunProgram(dir_, "print /dev/zero -o " + dir_.File("out.prn"), nullptr, &err), 2);
    EXPECT_NE(err.find("/dev/zero is larger than 256 MB"), std::string::npos) << err;
    EXPECT_FALSE(HostFileExists(dir_.File("out.prn")));
}

}  // namespace
