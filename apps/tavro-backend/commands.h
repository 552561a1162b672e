#pragma once

#include <CLI/CLI.hpp>

namespace tavro::backendapp {

// Each adds its options to the app and returns the function to run once parsed.
std::function<int()> AddServeOptions(CLI::App& app);
std::function<int()> AddAdminCommands(CLI::App& admin);

}  // namespace tavro::backendapp
