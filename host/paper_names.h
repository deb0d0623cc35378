// The names of the papers as the programs show and take them. The driver's
// paper table keeps the names its profile, string table and dialogs use
// ("Quatro", "Enveloppe #10"); people read and type the usual spellings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The name shown for row of PaperTable.
std::string PaperDisplayName(int16_t row);
// The shown names of every paper, in table order.
std::vector<std::string> PaperDisplayNames();
// Further spellings taken on the command line: the usual short forms, and
// the table's own names where they differ from the shown ones.
std::vector<std::string> PaperAliases();
std::vector<std::string> PaperStoredNames();
// The row of PaperTable that name (any shown name, table name or alias,
// without regard to case) means; -1 for none.
int16_t PaperRowByName(const std::string& name);
