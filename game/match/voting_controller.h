#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class CanvasGroup;
class GameObject;
class Text;
}  // namespace tavro::engine
namespace tavro::realtime {
struct Player;
}

namespace tavro::game {

class VoteListElement;

enum class VoteType { Player = 0, Map = 1 };

// The vote to remove a player from the room. Any player starts one against
// another; everyone in the room at that moment may vote yes or no, and when
// all have voted (5 s later) or the voting time is over, the master counts
// the votes cast and announces the verdict. The removed player puts the room
// on the kick list and leaves; everyone sees who was removed. The three
// calls travel on the match controller's view, which hands them here with
// their stamped sender: a start or a vote is taken only from the player it
// names, a verdict only from the current master.
class VotingController : public engine::Component {
 public:
  static constexpr float kDimmedAlpha = 0.43f;
  // Delay of the count once every allowed voter has voted.
  static constexpr float kCompleteCountDelay = 5.0f;

  int votingTime = 0;  // seconds
  engine::Handle<engine::GameObject> votePanel;
  engine::Handle<engine::GameObject> choisePanel;
  engine::Handle<engine::GameObject> yourChoisePanel;
  std::string voteListElement;  // row template name
  engine::Handle<engine::GameObject> voteListRoot;
  engine::Handle<engine::CanvasGroup> voteVariants;
  engine::Handle<engine::Button> yes;
  engine::Handle<engine::Button> no;
  engine::Handle<engine::Text> myYesVote;
  engine::Handle<engine::Text> myNoVote;
  engine::Handle<engine::Text> voteBy;
  engine::Handle<engine::Text> voteSubject;
  engine::Handle<engine::Text> yesCount;
  engine::Handle<engine::Text> noCount;

  VoteType type = VoteType::Player;
  bool isVoting = false;
  bool voted = false;  // the local player has voted in the open vote
  int subject = 0;
  int whoStartVote = 0;
  std::vector<engine::Handle<VoteListElement>> voteList;
  std::map<int, bool> votes;  // actor number -> yes
  std::vector<int> whoCanVote;

  // Raised on every start request, so that the in-match menu closes.
  engine::Event<> OnTryStartVote;

  void Init();
  void SetPlayersVoteList();
  void ActiveVotePanel();
  void TryStartVote(int subjectActor);
  void Vote(bool yesVote);
  void VoteYes() { Vote(true); }
  void VoteNo() { Vote(false); }
  void RemoveVoter(int actorNumber);

  [[nodiscard]] bool CanVote(int id) const;
  [[nodiscard]] bool IsVoted(int id) const;
  [[nodiscard]] bool IsComplete() const;
  // The verdict of the votes cast: more yes votes than half of them (rounded down).
  [[nodiscard]] bool Result() const;
  [[nodiscard]] int VotesCount(bool yesVotes) const;

  // Remote calls, with the actor number the room service stamped as sender.
  void PhotonStartVote(int voteType, int subjectActor, int starterActor, int sender);
  void PhotonVote(bool yesVote, int voter, int sender);
  void PhotonEndVote(bool verdict, int sender);

 private:
  void Reset();
  void RefreshCounts();
  // After a change of voters or votes: the counts, and the count of a vote everybody has cast.
  void RefreshCountsAndCountWhenComplete();
  void ScheduleCount(float seconds);
  // The master announces the verdict of the vote that was open when the count was scheduled.
  void Count(int voteNumber);
  void ApplyRemoval();

  // The subject as named when the vote opened: the verdict names them even after they left.
  std::string subjectName_;
  int voteNumber_ = 0;  // tells a count scheduled for an earlier vote from one for the open vote
  std::vector<engine::Subscription> bindings_;
};

}  // namespace tavro::game
