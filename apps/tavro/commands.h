#pragma once

namespace CLI {
class App;
}

namespace tavro::app {

// Each subcommand lives in its own *_command.cpp and registers itself here.
// A command that fails ends the program with its exit code by throwing
// CLI::RuntimeError(code) from its callback.
void AddContentCommand(CLI::App& app);
void AddDemoCommand(CLI::App& app);

}  // namespace tavro::app
