/*
 * Keeps typed preferences in a map and stores them as one encrypted file next to its key file.
 * Construction clears leftover temporary files, loads or creates the key, then decrypts and parses
 * the preferences; unusable files are renamed out of the way. Getters and setters touch just the
 * map, with dirty_ marking changes that Save has yet to write. Save rebuilds the whole document,
 * seals it under a new nonce and swaps it in through a temporary file, the same route the key file
 * takes.
 */
#include "platform/engine/prefs/preference_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "platform/engine/device.h"
#include "platform/engine/map_keys.h"

namespace tavro::engine {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// File layout: magic, nonce, then the sealed CBOR document (MAC + body).
constexpr std::string_view kMagic = "TVP1";
constexpr mode_t kFileMode = 0600;

// Reads errno, so it must be called before anything else can overwrite the failed call's value.
[[noreturn]] void ThrowErrno(std::string_view action, const fs::path& path) {
  throw std::system_error(errno, std::generic_category(), fmt::format("{} {}", action, path.string()));
}

std::string RandomHex(std::size_t bytes) {
  Bytes random(bytes);
  randombytes_buf(random.data(), random.size());
  // sodium_bin2hex also writes a terminating NUL, hence the extra byte that pop_back drops: 8
  // random bytes need a buffer of 17 and give 16 characters.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  hex.pop_back();
  return hex;
}

std::string TempPrefix(const fs::path& target) { return target.filename().string() + ".tmp-"; }

// write may accept fewer bytes than asked, so the loop advances by what was taken: if 60 of 100
// bytes go out, the next call offers the remaining 40. A call interrupted by a signal is simply
// repeated.
void WriteAll(int fd, const unsigned char* data, std::size_t size, const fs::path& path) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot write", path);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// A rename is recorded in the folder, not in the file, so the folder needs its own fsync for the
// new name to survive a power loss.
void SyncDirectory(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot open folder", directory);
  const int result = ::fsync(fd);
  // close may change errno, so the fsync result's error is saved across it.
  const int savedErrno = errno;
  ::close(fd);
  if (result != 0) {
    errno = savedErrno;
    ThrowErrno("cannot sync folder", directory);
  }
}

// Writes bytes to a fresh temporary file beside target, syncs it, and
// renames it over target, then syncs the folder: readers see either the old
// file or the new one, never a mix.
void ReplaceFileAtomically(const fs::path& target, const Bytes& bytes,
                           const std::function<void(const fs::path&)>& beforeReplace) {
  // The temporary file shares the target's folder because rename is atomic only within one file
  // system. A bare file name has no parent path, so "." stands in for it.
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path temp = directory / (TempPrefix(target) + RandomHex(8));
  // O_EXCL refuses a name that already exists, and the mode applies from creation, so the key's
  // contents are at no point in a file with wider permissions.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) ThrowErrno("cannot create", temp);
  try {
    WriteAll(fd, bytes.data(), bytes.size(), temp);
    // The contents must reach the disk before the rename; otherwise a crash could leave the new
    // name pointing at incomplete data.
    if (::fsync(fd) != 0) ThrowErrno("cannot sync", temp);
    if (::close(fd) != 0) {
      ThrowErrno("cannot close", temp);
    }
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // The descriptor is closed by now, so a throwing hook or a failed rename leaves just the
  // temporary file to remove. The target is still untouched at that point.
  try {
    if (beforeReplace) beforeReplace(temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) ThrowErrno("cannot replace", target);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  SyncDirectory(directory);
}

std::optional<Bytes> ReadFile(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) {
    // A failed lookup is not the same as a missing file: LoadKey answers a missing key by creating
    // a new one, which would make the existing preferences unreadable.
    if (error) throw std::system_error(error, "cannot look up " + path.string());
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowErrno("cannot open", path);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) ThrowErrno("cannot read", path);
  return bytes;
}

// Removes temporary files left by a save that never completed.
void RemoveStaleTempFiles(const fs::path& target) {
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = TempPrefix(target);
  // Cleanup is best effort: an unreadable folder ends the loop, and a file that cannot be removed
  // is left without an error.
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

std::string Timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file, Options options)
    : file_(std::move(file)), options_(std::move(options)) {
  // libsodium must be initialised before the random and encryption calls below. LoadKey must also
  // precede Load, which decrypts with key_.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path());
  RemoveStaleTempFiles(file_);
  // The key file needs its own pass, since "preferences.dat.key.tmp-" does not begin with
  // "preferences.dat.tmp-".
  RemoveStaleTempFiles(KeyFile());
  LoadKey();
  Load();
}

std::filesystem::path PreferenceStore::KeyFile() const {
  fs::path keyFile = file_;
  // += extends the file name itself, where / would add a path level: "preferences.dat" becomes
  // "preferences.dat.key".
  keyFile += ".key";
  return keyFile;
}

void PreferenceStore::MoveAside(const std::filesystem::path& path, std::string_view what, std::string_view reason) {
  fs::path aside = path;
  aside += ".corrupt-" + Timestamp();
  // The timestamp has a resolution of one second and rename would overwrite an existing file, so a
  // second file set aside within the same second gets "-1", the next "-2".
  for (int suffix = 1; fs::exists(aside); ++suffix) {
    aside = path;
    aside += fmt::format(".corrupt-{}-{}", Timestamp(), suffix);
  }
  fs::rename(path, aside);
  spdlog::warn("{} {} cannot be used ({}); moved aside to {}, starting from defaults", what, path.string(), reason,
               aside.string());
}

void PreferenceStore::LoadKey() {
  const fs::path keyFile = KeyFile();
  if (auto bytes = ReadFile(keyFile)) {
    if (bytes->size() == crypto_secretbox_KEYBYTES) {
      key_.assign(bytes->begin(), bytes->end());
      return;
    }
    MoveAside(keyFile, "preference key file",
              fmt::format("{} bytes instead of {}", bytes->size(), crypto_secretbox_KEYBYTES));
  }
  Bytes key(crypto_secretbox_KEYBYTES);
  crypto_secretbox_keygen(key.data());
  // The key is on disk before key_ is set, so nothing gets sealed with a key that was not stored.
  // Preferences sealed with an earlier key will fail to open in Load and are moved aside there.
  ReplaceFileAtomically(keyFile, key, nullptr);
  key_.assign(key.begin(), key.end());
}

void PreferenceStore::Load() {
  const auto sealed = ReadFile(file_);
  if (!sealed) return;

  const std::size_t header = kMagic.size() + crypto_secretbox_NONCEBYTES;
  // The size is tested first, so that memcmp stays inside the buffer and the subtractions below
  // cannot wrap. With 4 bytes of magic, a 24-byte nonce and a 16-byte MAC, the smallest accepted
  // file is 44 bytes.
  if (sealed->size() < header + crypto_secretbox_MACBYTES ||
      std::memcmp(sealed->data(), kMagic.data(), kMagic.size()) != 0) {
    MoveAside(file_, "preference file", "not a preference file");
    return;
  }
  const unsigned char* nonce = sealed->data() + kMagic.size();
  const unsigned char* box = sealed->data() + header;
  const std::size_t boxSize = sealed->size() - header;
  // For a 100-byte file the header takes 28, boxSize is 72 and the body is 56 bytes.
  Bytes body(boxSize - crypto_secretbox_MACBYTES);
  if (crypto_secretbox_open_easy(body.data(), box, boxSize, nonce,
                                 reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
    MoveAside(file_, "preference file", "it does not open with the key in " + KeyFile().string());
    return;
  }

  // Values collect in a local map and replace values_ after all three sections have parsed, so a
  // bad entry cannot leave the store half loaded. A missing section makes at() throw and is
  // treated the same way.
  std::map<std::string, Value, std::less<>> values;
  try {
    const auto document = nlohmann::json::from_cbor(body);
    for (const auto& [key, value] : document.at("i").items()) {
      if (!value.is_number_integer()) throw std::runtime_error("int value of " + key + " is not an integer");
      const auto number = value.get<std::int64_t>();
      // The number is read as 64 bits so that one too big for int is seen and rejected: 3000000000
      // fails here instead of being narrowed.
      if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw std::runtime_error("int value of " + key + " is out of range");
      }
      values.emplace(key, static_cast<int>(number));
    }
    for (const auto& [key, value] : document.at("f").items()) {
      if (!value.is_number_float()) throw std::runtime_error("float value of " + key + " is not a number");
      values.emplace(key, value.get<float>());
    }
    for (const auto& [key, value] : document.at("s").items()) {
      if (!value.is_string()) throw std::runtime_error("string value of " + key + " is not a string");
      values.emplace(key, value.get<std::string>());
    }
  } catch (const std::exception& error) {
    MoveAside(file_, "preference file", error.what());
    return;
  }
  values_ = std::move(values);
}

// Replaces the value together with its type, so a key has one type at a time. Setting an equal
// value still marks the store dirty.
void PreferenceStore::Put(std::string_view key, Value value) {
  values_.insert_or_assign(std::string(key), std::move(value));
  dirty_ = true;
}

// The pointer leads into values_ and is good until that entry is changed or erased. The map's
// std::less<> allows the lookup by string_view without building a std::string.
template <class T>
const T* PreferenceStore::Find(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
}

void PreferenceStore::SetInt(std::string_view key, int value) { Put(key, value); }

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
  const int* value = Find<int>(key);
  return value ? *value : defaultValue;
}

void PreferenceStore::SetFloat(std::string_view key, float value) { Put(key, value); }

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
  const float* value = Find<float>(key);
  return value ? *value : defaultValue;
}

void PreferenceStore::SetString(std::string_view key, std::string value) { Put(key, std::move(value)); }

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const std::string* value = Find<std::string>(key);
  return value ? *value : std::string(defaultValue);
}

// Ignores the type: for a key holding a string this is true, although GetInt returns its default.
bool PreferenceStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

std::vector<std::string> PreferenceStore::Keys() const { return KeysOf(values_); }

void PreferenceStore::DeleteKey(std::string_view key) {
  const auto it = values_.find(key);
  // Deleting an absent key leaves dirty_ alone, so it does not cause a write at the next Save.
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void PreferenceStore::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

void PreferenceStore::Save() {
  if (!dirty_) return;
  // All three sections are created even when empty, because Load requires each of them.
  nlohmann::json document = {
      {"i", nlohmann::json::object()}, {"f", nlohmann::json::object()}, {"s", nlohmann::json::object()}};
  for (const auto& [key, value] : values_) {
    if (const int* number = std::get_if<int>(&value)) {
      document["i"][key] = *number;
    } else if (const float* real = std::get_if<float>(&value)) {
      document["f"][key] = *real;
    } else {
      document["s"][key] = std::get<std::string>(value);
    }
  }
  const Bytes body = nlohmann::json::to_cbor(document);

  // A 56-byte body gives 4 + 24 + 16 + 56 = 100 bytes, the layout Load takes apart.
  Bytes sealed(kMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + body.size());
  std::memcpy(sealed.data(), kMagic.data(), kMagic.size());
  unsigned char* nonce = sealed.data() + kMagic.size();
  // The key stays the same from save to save, and a nonce must not repeat under one key, so each
  // save draws a new one.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, body.data(), body.size(), nonce,
                        reinterpret_cast<const unsigned char*>(key_.data()));
  try {
    ReplaceFileAtomically(file_, sealed, options_.beforeReplace);
  } catch (const std::exception& error) {
    // Leaving here skips the reset of dirty_, so a later Save tries again.
    throw std::runtime_error(fmt::format("cannot save preference file {}: {}", file_.string(), error.what()));
  }
  dirty_ = false;
}

PreferenceStore& Preferences(Device& device) {
  if (auto* store = device.Find<PreferenceStore>()) return *store;
  const fs::path& directory = device.options().dataDirectory;
  if (directory.empty()) {
    throw std::logic_error(fmt::format("device {} has no data directory for its preference file", device.name()));
  }
  return device.Emplace<PreferenceStore>(directory / "preferences.dat");
}

}  // namespace tavro::engine
