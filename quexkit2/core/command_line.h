// The definition file Quexkit2's command line names (read by
// ReadDefinitionLaunch in rvc/module_command_line.h).
#pragma once

#include <string>

namespace qx::quexkit2 {

// Empty when the definition file is a regular file that can be opened for
// reading; otherwise the text of the "Error" box: the path and the reason.
std::string DefinitionFileProblem(const std::string& path);

}  // namespace qx::quexkit2
