/*
 * Keeps one copy of the vote on every client and changes it through remote calls. TryStartVote and
 * Vote send a call to all; PhotonStartVote and PhotonVote then update the voter list and the tally
 * where it arrives. ScheduleCount runs Count later on each client, but just the master answers
 * with PhotonEndVote, which applies the verdict and closes the vote. Init comes first, as it binds
 * the buttons and hides the panel.
 */
#include "game/match/voting_controller.h"

#include <algorithm>

#include <spdlog/spdlog.h>
#include <glm/vec4.hpp>

#include "game/account/cool_extension.h"
#include "game/match/game_controller.h"
#include "game/match/match_sub_controllers.h"
#include "game/match/network_view.h"
#include "game/match/player_properties.h"
#include "game/match/realtime_access.h"
#include "game/match/translate_key.h"
#include "game/match/vote_list_element.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// The colour of the line that names a removed player: red 227, green 79, blue 45.
constexpr glm::vec4 kRemovedColor{227.0f / 255.0f, 79.0f / 255.0f, 45.0f / 255.0f, 1.0f};

// Gives an empty name when the actor is no longer in the room.
std::string DisplayNameOf(const realtime::RealtimeClient& client, int actor) {
  const realtime::Player* player = client.GetPlayer(actor);
  if (player == nullptr) return {};
  return PlayerPropertiesExtensions::ShownName(*player);
}

void Show(const engine::Handle<engine::Text>& text, bool shown) {
  if (text) text->gameObject().SetActive(shown);
}

}  // namespace

void VotingController::Init() {
  type = VoteType::Player;
  // Dropping earlier subscriptions first keeps a repeated Init from making one press vote twice.
  bindings_.clear();
  if (yes) bindings_.push_back(yes->onClick.Subscribe([this] { VoteYes(); }));
  if (no) bindings_.push_back(no->onClick.Subscribe([this] { VoteNo(); }));
  Reset();
}

// Ends the open vote locally. Clearing `voted` here matters because PhotonStartVote does not do
// it: without it the player could not vote in the next round.
void VotingController::Reset() {
  isVoting = false;
  voted = false;
  votes.clear();
  engine::SetActive(votePanel, false);
}

void VotingController::SetPlayersVoteList() {
  // Old rows go before the room check, so outside a room the list ends up empty instead of stale.
  for (const auto& row : voteList) {
    if (row) device().Destroy(row->gameObject());
  }
  voteList.clear();
  const realtime::RealtimeClient* client = RealtimeOf(device());
  if (client == nullptr || !client->InRoom() || !voteListRoot) return;
  for (const realtime::Player* player : client->PlayerList()) {
    // The local player is left out, so nobody is offered a vote against themselves.
    if (player->isLocal) continue;
    engine::GameObject& object =
        device().Instantiate(voteListElement, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), voteListRoot.Get());
    object.transform().SetLocalScale(glm::vec3(1.0f));
    auto* row = object.GetComponent<VoteListElement>();
    if (row == nullptr) continue;
    row->voteSubject = player->actorNumber;
    if (row->name) row->name->SetText(DisplayNameOf(*client, player->actorNumber));
    voteList.emplace_back(row);
  }
  // Scripts and tests press a candidate as "voteList" by its place in the list.
  std::vector<engine::Handle<engine::Button>> buttons;
  for (const auto& row : voteList) buttons.push_back(row->button);
  engine::WidgetRegistry::On(*voteListRoot).RegisterArray("voteList", buttons);
}

void VotingController::ActiveVotePanel() {
  if (!voteVariants) return;
  // While a vote is open the candidates are dimmed and cannot be pressed.
  voteVariants->SetAlpha(isVoting ? kDimmedAlpha : 1.0f);
  voteVariants->SetInteractable(!isVoting);
}

void VotingController::TryStartVote(int subjectActor) {
  auto* controller = GameController::Instance();
  const realtime::RealtimeClient* client = RealtimeOf(device());
  // Checks just this client's view. If two players start at once, both calls go out, and
  // PhotonStartVote ignores the one that arrives while a vote is open.
  if (!isVoting && controller != nullptr && client != nullptr && client->InRoom()) {
    controller->View().Rpc("PhotonStartVote", realtime::RpcTarget::All,
                           {static_cast<int>(type), subjectActor, client->LocalPlayer().actorNumber});
  }
  OnTryStartVote.Raise();
}

void VotingController::Vote(bool yesVote) {
  auto* controller = GameController::Instance();
  const realtime::RealtimeClient* client = RealtimeOf(device());
  if (voted || controller == nullptr || client == nullptr || !client->InRoom()) return;
  const int self = client->LocalPlayer().actorNumber;
  if (!CanVote(self)) return;
  // Set before the call goes out, so a second press is ignored without waiting for the vote to
  // arrive. The tally itself changes in PhotonVote, not here.
  voted = true;
  controller->View().Rpc("PhotonVote", realtime::RpcTarget::All, {yesVote, self});
  engine::SetActive(choisePanel, false);
  engine::SetActive(yourChoisePanel, true);
  Show(myYesVote, yesVote);
  Show(myNoVote, !yesVote);
}

// Takes a player out of the open vote together with the vote they cast. This can complete it: with
// four voters and three votes, removing the one who had not voted leaves three of three and
// schedules the count.
void VotingController::RemoveVoter(int actorNumber) {
  if (!isVoting || !CanVote(actorNumber)) return;
  std::erase(whoCanVote, actorNumber);
  votes.erase(actorNumber);
  RefreshCountsAndCountWhenComplete();
}

bool VotingController::CanVote(int id) const {
  return std::find(whoCanVote.begin(), whoCanVote.end(), id) != whoCanVote.end();
}

bool VotingController::IsVoted(int id) const { return votes.contains(id); }

// Comparing sizes is enough because PhotonVote accepts one vote per allowed voter and RemoveVoter
// erases from both containers.
bool VotingController::IsComplete() const { return votes.size() == whoCanVote.size(); }

// Integer division decides the bound. Five votes give 2, so three yes votes pass; four votes also
// give 2, so a 2:2 tie fails; with no votes 0 > 0 is false. Voters who did not vote have no
// weight.
bool VotingController::Result() const { return VotesCount(true) > static_cast<int>(votes.size()) / 2; }

int VotingController::VotesCount(bool yesVotes) const {
  return static_cast<int>(
      std::count_if(votes.begin(), votes.end(), [yesVotes](const auto& v) { return v.second == yesVotes; }));
}

void VotingController::PhotonStartVote(int voteType, int subjectActor, int starterActor, int sender) {
  if (starterActor != sender) {
    spdlog::warn("{}: PhotonStartVote from actor {} in the name of actor {} refused", device().name(), sender,
                 starterActor);
    return;
  }
  // The number comes from another client, so it is checked before the cast to VoteType below.
  if (voteType != static_cast<int>(VoteType::Player) && voteType != static_cast<int>(VoteType::Map)) {
    spdlog::warn("{}: PhotonStartVote from actor {} with unknown vote type {} refused", device().name(), sender,
                 voteType);
    return;
  }
  const realtime::RealtimeClient* client = RealtimeOf(device());
  if (isVoting || client == nullptr || !client->InRoom()) return;

  isVoting = true;
  // Counts still pending from earlier votes carry a lower number, and Count drops them.
  ++voteNumber_;
  subject = subjectActor;
  type = static_cast<VoteType>(voteType);
  whoStartVote = starterActor;
  whoCanVote.clear();
  // The voter list is fixed here: a player who joins later is not in it, and CanVote refuses them.
  for (const realtime::Player* player : client->PlayerList()) whoCanVote.push_back(player->actorNumber);
  votes.clear();

  subjectName_ = DisplayNameOf(*client, subject);
  engine::SetText(voteSubject, TranslateKey(device(), "Remove player") + " \n<b>" + subjectName_ + "</b>");
  engine::SetText(voteBy, TranslateKey(device(), "Vote by") + " : " + DisplayNameOf(*client, whoStartVote));
  engine::SetActive(choisePanel, true);
  engine::SetActive(yourChoisePanel, false);
  engine::SetActive(votePanel, true);

  // The starter votes yes automatically. This has to follow the filling of `whoCanVote`, as Vote
  // gives up when CanVote fails.
  if (client->LocalPlayer().actorNumber == whoStartVote) Vote(true);
  // The latest moment for the count; a complete vote schedules an earlier one beside it.
  ScheduleCount(static_cast<float>(votingTime));
  RefreshCountsAndCountWhenComplete();
}

void VotingController::PhotonVote(bool yesVote, int voter, int sender) {
  if (voter != sender) {
    spdlog::warn("{}: PhotonVote from actor {} in the name of actor {} refused", device().name(), sender, voter);
    return;
  }
  // A late, uninvited or second vote is dropped, so the first one a voter casts stands.
  if (!isVoting || !CanVote(voter) || IsVoted(voter)) return;
  votes[voter] = yesVote;
  RefreshCountsAndCountWhenComplete();
}

void VotingController::PhotonEndVote(bool verdict, int sender) {
  const realtime::RealtimeClient* client = RealtimeOf(device());
  const realtime::Player* master = client != nullptr ? client->MasterClient() : nullptr;
  // The sender is compared with the master at arrival, so a verdict from a client that has lost
  // the role is refused.
  if (master == nullptr || master->actorNumber != sender) {
    spdlog::warn("{}: PhotonEndVote from actor {}, who is not the master client, refused", device().name(), sender);
    return;
  }
  if (!isVoting) return;
  // A passed Map vote has no effect here beyond closing the vote.
  if (verdict && type == VoteType::Player) ApplyRemoval();
  Reset();
}

void VotingController::ApplyRemoval() {
  auto* controller = GameController::Instance();
  const realtime::RealtimeClient* client = RealtimeOf(device());
  if (controller == nullptr || client == nullptr || !client->InRoom()) return;
  if (client->LocalPlayer().actorNumber == subject) {
    // The room name is read before LeaveServer, while the current room is still available.
    CoolExtension::Cool(client->CurrentRoom()->name);
    controller->LeaveServer();
  }
  if (auto* parts = controller->SubControllers()) {
    parts->SendColoredStatus(subjectName_ + " " + TranslateKey(device(), "removed from server"), kRemovedColor, true,
                             true);
  }
}

void VotingController::RefreshCounts() {
  engine::SetText(yesCount, std::to_string(VotesCount(true)));
  engine::SetText(noCount, std::to_string(VotesCount(false)));
}

void VotingController::RefreshCountsAndCountWhenComplete() {
  RefreshCounts();
  if (IsComplete()) ScheduleCount(kCompleteCountDelay);
}

void VotingController::ScheduleCount(float seconds) {
  // The handle, unlike a plain `this`, can be tested after the delay, since the component may be
  // destroyed in the meantime.
  device().Delay(seconds, [self = engine::Handle<VotingController>(this), number = voteNumber_] {
    if (auto* voting = self.Get()) voting->Count(number);
  });
}

void VotingController::Count(int voteNumber) {
  // If vote 3 completes early and vote 4 opens before the voting time of vote 3 has run out, the
  // old timer arrives with 3 against 4 and is ignored.
  if (!isVoting || voteNumber != voteNumber_) return;
  auto* controller = GameController::Instance();
  const realtime::RealtimeClient* client = RealtimeOf(device());
  // The role is tested when the timer fires, not when it was set, so a client that became master
  // during the vote can still announce the result.
  if (controller == nullptr || client == nullptr || !client->InRoom() || !client->IsMasterClient()) return;
  controller->View().Rpc("PhotonEndVote", realtime::RpcTarget::All, {Result()});
}

}  // namespace tavro::game
