/*
 * Reads clip entries from content files into a catalogue keyed by name and hands it to the content
 * registry. The registered loader fills one catalogue from all files of its folder, so a repeated
 * name is caught across files as well as within one. ReadAudioClips checks an entry itself to tie
 * the error to the member at fault, and Add repeats the checks for callers that build a catalogue
 * in code.
 */
#include "platform/engine/audio/audio_clip.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/engine/content/content_reader.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/map_keys.h"

namespace tavro::engine {

namespace {

// Why a clip cannot be added, or none when it can.
std::optional<std::string> ClipFault(const std::map<std::string, AudioClip, std::less<>>& clips,
                                     const AudioClip& clip) {
  if (clip.name.empty()) return "clip name must not be empty";
  if (!std::isfinite(clip.length) || clip.length <= 0.0f) {
    return "clip \"" + clip.name + "\" must have a positive length";
  }
  if (clips.contains(clip.name)) return "clip \"" + clip.name + "\" is defined twice";
  return std::nullopt;
}

}  // namespace

void AudioClipCatalogue::Add(AudioClip clip) {
  // Nothing is stored before this test passes, so a refused clip leaves the catalogue unchanged.
  if (auto fault = ClipFault(clips_, clip)) throw std::invalid_argument(*fault);
  // Copied first so that the key does not depend on the clip being moved in the same call.
  std::string key = clip.name;
  clips_.emplace(std::move(key), std::move(clip));
}

std::optional<AudioClip> AudioClipCatalogue::Find(std::string_view name) const {
  const auto it = clips_.find(name);
  if (it == clips_.end()) return std::nullopt;
  return it->second;
}

// The reference points into the map, where later additions do not move it, and it ends with the
// catalogue. Find returns a copy instead.
const AudioClip& AudioClipCatalogue::Get(std::string_view name) const {
  const auto it = clips_.find(name);
  if (it == clips_.end()) throw std::out_of_range("unknown audio clip \"" + std::string(name) + "\"");
  return it->second;
}

std::vector<std::string> AudioClipCatalogue::Names() const { return KeysOf(clips_); }

// Clips are added as they are read, so when a later entry throws, the earlier ones stay in the
// catalogue passed in.
void ReadAudioClips(const ContentValue& document, AudioClipCatalogue& catalogue) {
  const ContentObject root = document.AsObject();
  for (const ContentValue& item : root.Array("clips").Items()) {
    const ContentObject entry = item.AsObject();
    AudioClip clip{entry.String("name"), entry.Float("length")};
    entry.RejectUnknownMembers();
    if (clip.name.empty()) throw entry.Required("name").Error("must not be empty");
    // Negated so that a NaN length would be refused too.
    if (!(clip.length > 0.0f)) throw entry.Required("length").Error("must be positive");
    if (catalogue.Find(clip.name)) {
      throw entry.Required("name").Error("clip \"" + clip.name + "\" is defined twice");
    }
    catalogue.Add(std::move(clip));
  }
  root.RejectUnknownMembers();
}

AudioClipCatalogue LoadAudioClipCatalogue(const std::filesystem::path& folder) {
  AudioClipCatalogue catalogue;
  for (const auto& file : ContentFilesIn(folder)) ReadAudioClips(ReadContentFile(file), catalogue);
  return catalogue;
}

void RegisterAudioContent() {
  RegisterContentLoader("audio", [](const std::filesystem::path& folder, LoadedContent& content) {
    auto catalogue = std::make_shared<const AudioClipCatalogue>(LoadAudioClipCatalogue(folder));
    content.Set<AudioClipCatalogue>(catalogue);
    // The count reported is of files, not of clips.
    return ContentFilesIn(folder).size();
  });
}

}  // namespace tavro::engine
