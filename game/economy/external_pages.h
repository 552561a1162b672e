#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavro::engine {
class ContentObject;
class ContentRegistry;
class Device;
}  // namespace tavro::engine

namespace tavro::game {

// The addresses of pages outside the game that the launcher opens or shares,
// content/links/pages.json: deployment values, not code.
struct ExternalPages {
  std::string videoWatch;     // followed by a video id and "/"
  std::string photoProfile;   // followed by a profile name and "/"
  std::string chatInvite;     // followed by an invitation code
  std::string messengerPage;  // followed by a channel name
  std::string storePage;      // the game's page in the platform store
  // The game's own community pages: VK, Telegram, Discord, Instagram.
  std::vector<std::string> communityPages;

  // The device's pages, or null when none were installed.
  static const ExternalPages* Of(const engine::Device& device);
};

// Reads the file's root; throws engine::ContentError naming the member at fault.
ExternalPages ReadExternalPages(const engine::ContentObject& root);
// Loads the links folder, which holds pages.json and nothing else.
ExternalPages LoadExternalPages(const std::filesystem::path& folder);
// Adds the "links" family to a content registry.
void RegisterExternalPagesLoader(engine::ContentRegistry& registry);
// Hands the shared pages to the device (none leaves it without).
void InstallExternalPages(engine::Device& device, std::shared_ptr<const ExternalPages> pages);

}  // namespace tavro::game
