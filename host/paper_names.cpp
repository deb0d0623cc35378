/*
 * Translates between rows of the driver's paper table and the names people read and type, by
 * laying a short list of spellings over the table. The list refers to papers by code and finds the
 * row on each use, so it doesn't depend on the table's order.
 */
#include "host/paper_names.h"

#include <strings.h>

#include "core/paper.h"
#include "platform/gdi/devmode.h"

namespace {

struct Spelling {
    const char* name;
    int16_t code;  // the paper's DMPAPER code
    bool shown;    // the name shown instead of the table's
};
constexpr Spelling kSpellings[] = {
    {"Quarto", DMPAPER_QUARTO, true},
    {"Envelope #10", DMPAPER_ENV_10, true},
    {"Envelope10", DMPAPER_ENV_10, false},
    {"Env10", DMPAPER_ENV_10, false},
};

}  // namespace

// A shown spelling takes precedence over the table's name, so the list is searched first.
std::string PaperDisplayName(int16_t row) {
    for (const Spelling& s : kSpellings)
        if (s.shown && PaperRowForCode(s.code) == row) return s.name;
    return row >= 0 && row < PAPER_COUNT ? PaperTable[row].peName : "custom paper";
}

std::vector<std::string> PaperDisplayNames() {
    std::vector<std::string> names;
    for (int16_t row = 0; row < PAPER_COUNT; ++row) names.push_back(PaperDisplayName(row));
    return names;
}

std::vector<std::string> PaperAliases() {
    std::vector<std::string> names;
    for (const Spelling& s : kSpellings)
        if (!s.shown) names.push_back(s.name);
    return names;
}

std::vector<std::string> PaperStoredNames() {
    std::vector<std::string> names;
    // The comparison is of text and minds case, so a table name differing from the shown one in
    // case alone would be listed too.
    for (int16_t row = 0; row < PAPER_COUNT; ++row)
        if (PaperDisplayName(row) != PaperTable[row].peName)
            names.push_back(PaperTable[row].peName);
    return names;
}

int16_t PaperRowByName(const std::string& name) {
    // The table is searched before the spellings, so its own name wins if both should match.
    for (int16_t row = 0; row < PAPER_COUNT; ++row)
        if (strcasecmp(PaperTable[row].peName, name.c_str()) == 0) return row;
    for (const Spelling& s : kSpellings)
        if (strcasecmp(s.name, name.c_str()) == 0) return PaperRowForCode(s.code);
    return -1;
}
