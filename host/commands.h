// The rx40j commands. Each takes the arguments after its name and returns
// the program's exit status: 0 done, 2 bad arguments or input.
#pragma once
#include <string>
#include <vector>

int RunSettingsCommand(const std::vector<std::string>& args);
int RunInfoCommand(const std::vector<std::string>& args);
int RunConfigCommand(const std::vector<std::string>& args);
int RunCapsCommand(const std::vector<std::string>& args);
int RunPrintCommand(const std::vector<std::string>& args);
int RunSetupCommand(const std::vector<std::string>& args);
int RunFontsCommand(const std::vector<std::string>& args);
int RunPreviewCommand(const std::vector<std::string>& args);

// Loads the driver module (for its resources) and makes it the driver
// code's instance; 0 when it cannot be found.
unsigned short LoadDriverModule();
