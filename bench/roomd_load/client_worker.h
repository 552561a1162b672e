#pragma once

#include "bench/roomd_load/load_plan.h"

namespace tavro::roomd_load {

// Runs one worker process's clients over a single ENet host (one UDP socket
// for all of them) and the codec, without the game's realtime client, so a
// few processes can drive thousands of players.
//
// The worker connects its clients and puts each in its room, writes one JSON
// line {"inRooms", "failed"} to `reportFd`, then keeps the connections served
// until the parent writes the start time (steady-clock nanoseconds, one line)
// to `controlFd`. From then on it sends the plan's traffic for the warm-up
// and the measured window, and finally writes its WorkerFigures as one JSON
// line to `reportFd`.
void RunWorker(const WorkerPlan& plan, int controlFd, int reportFd);

}  // namespace tavro::roomd_load
