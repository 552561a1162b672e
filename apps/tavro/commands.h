#pragma once

namespace CLI {
class App;
}

namespace tavro::app {

// Each subcommand lives in its own *_command.cpp and registers itself here.
// A command that fails ends the program with its exit code by throwing
// CLI::RuntimeError(code) from its callback.
// `tavro content check [DIR]`: validates every content family under DIR
// (default "content"), printing "content ok: N files" (exit 0) or the first
// fault as "FILE: PATH: REASON" (exit 2).
void AddContentCommand(CLI::App& app);
// `tavro demo [--mode M] [--bots N] [--rounds R] ...`: bots play rounds on the
// embedded (or running) services; prints what the players read, then each
// bot's score and account gains (exit 0; 1 when an account read failed; 2 for
// a bad mode, map or content).
void AddDemoCommand(CLI::App& app);
// `tavro bot --room-server HOST:PORT --backend URL --user U --password P
// (--create ROOM --mode M | --join ROOM) ...`: one bot device plays against
// running services through the launcher's screens (exit 0 when its time is
// up or it is stopped; 2 for bad flags or content; 3 when it cannot sign in,
// connect or get into the room).
void AddBotCommand(CLI::App& app);
// `tavro sim FILE.json [--log OUT.jsonl] [--connect roomd=HOST:PORT,backend=URL]`:
// runs a multi-device scenario (exit 0 passed, 1 failed, 2 malformed).
void AddSimCommand(CLI::App& app);

// Adds every content family the game reads to the process-wide registry;
// runs once at start, before any command loads content.
void RegisterContentFamilies();

}  // namespace tavro::app
