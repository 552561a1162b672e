#pragma once

namespace CLI {
class App;
}

namespace tavro::app {

// `tavro content check [DIR]`: validates every content family under DIR
// (default "content"), printing "content ok: N files" (exit 0) or the first
// fault as "FILE: PATH: REASON" (exit 2).
void AddContentCommand(CLI::App& app);

}  // namespace tavro::app
