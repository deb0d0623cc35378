// The manual page and the bash completion the tree keeps are the ones the
// option tables make, and the completion completes from the tables.
#include <cctype>
#include <string>

#include "host/command_line.h"
#include "tests/host/program.h"

namespace {

const char kRegenerate[] = "; run rx40j-docs docs (from the build's bin folder) in the source tree";

TEST(Docs, TheTreesManualPageAndCompletionAreCurrent) {
    const std::string docs = std::string(RX40J_SOURCE_DIR) + "/docs/";
    // The whole text is compared, so any change to the option tables that alters the page fails
    // here until the file is made again.
    EXPECT_EQ(ReadHostFile(docs + "rx40j.1"), ManualPage())
        << "docs/rx40j.1 is out of date" << kRegenerate;
    EXPECT_EQ(ReadHostFile(docs + "rx40j.bash"), BashCompletion())
        << "docs/rx40j.bash is out of date" << kRegenerate;
    // One section for each command.
    for (const CommandRow& c : CommandTable()) {
        // The leading newline ties the match to the start of a line; for a command named print the
        // heading sought is .SH "RX40J PRINT".
        std::string section = "\n.SH \"RX40J " + c.name + "\"\n";
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char.
        for (char& ch : section)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(ManualPage().find(section), std::string::npos) << c.name;
    }
}

// What the completion offers after the words typed.
std::string Complete(const TempDir& dir, const std::string& words) {
    // Plays bash's part in a completion: sets the typed words and the index of the last one, calls
    // the function and prints its replies joined by spaces. The words are pasted in as shell
    // source, so '' becomes an empty last word.
    WriteHostFile(dir.File("complete.sh"), BashCompletion() + "COMP_WORDS=(" + words +
                                               ")\n"
                                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                               "_rx40j\necho \"${COMPREPLY[*]}\"\n");
    std::string command = "bash " + dir.File("complete.sh");
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[1024];
    // If the pipe can't be opened the result stays empty, which matches no row below, as each
    // expects at least echo's newline.
    for (size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    if (pipe != nullptr) pclose(pipe);
    return out;
}

TEST(Docs, CompletionOffersTheTablesWords) {
    TempDir dir;
    struct Row {
        const char* words;
        const char* offered;
    };
    // A lone newline means nothing was offered.
    for (const Row& row :
         {Row{"rx40j c", "config caps\n"}, Row{"rx40j print --te", "--test-page\n"},
          Row{"rx40j settings --paper Q", "Quarto\n"},
          Row{"rx40j print --paper En", "Envelope10 Env10\n"},
          Row{"rx40j info --density ''", "360 180\n"}, Row{"rx40j caps --p", "--port\n"},
          Row{"rx40j setup --pa", "\n"}})
        EXPECT_EQ(Complete(dir, row.words), row.offered) << row.words;
}

}  // namespace
