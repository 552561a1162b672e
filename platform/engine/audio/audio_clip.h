#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::engine {

class ContentValue;

// A sound: its name and how long it plays at pitch 1, in seconds.
struct AudioClip {
  std::string name;
  float length = 0.0f;

  friend bool operator==(const AudioClip&, const AudioClip&) = default;
};

// Clips by name, as authored in content/audio/*.json:
//   { "clips": [ { "name": "Menu Button", "length": 0.25 }, ... ] }
class AudioClipCatalogue {
 public:
  // Throws std::invalid_argument for an empty name, a length that is not
  // positive and finite, or a name already present.
  void Add(AudioClip clip);
  [[nodiscard]] std::optional<AudioClip> Find(std::string_view name) const;
  // Throws std::out_of_range naming the clip when it is unknown.
  [[nodiscard]] const AudioClip& Get(std::string_view name) const;
  [[nodiscard]] std::size_t size() const { return clips_.size(); }
  [[nodiscard]] std::vector<std::string> Names() const;

 private:
  std::map<std::string, AudioClip, std::less<>> clips_;
};

// Adds the clips of one audio content file; every fault (including a name
// defined before, in this or an earlier file) is a ContentError.
void ReadAudioClips(const ContentValue& document, AudioClipCatalogue& catalogue);

// Reads every *.json of folder.
[[nodiscard]] AudioClipCatalogue LoadAudioClipCatalogue(const std::filesystem::path& folder);

// Registers the "audio" content family (result: AudioClipCatalogue) with the
// process-wide content registry. Call once at program start.
void RegisterAudioContent();

}  // namespace tavro::engine
