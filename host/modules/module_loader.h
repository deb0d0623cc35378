// The program's own modules: shared objects that hold the parts with heavy
// libraries behind them (PDF, the image formats, the preview's drawing),
// found beside the program or in its library folder and loaded the first
// time a command needs them, so that every other command starts without
// loading those libraries.
#pragma once
#include <string>

// The address of symbol in the module file name, the module loaded on the
// first call and kept for the life of the process. Null with *problem
// saying which files were tried and why they failed.
void* ModuleSymbol(const std::string& name, const char* symbol, std::string* problem);
