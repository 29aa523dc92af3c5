// A host loads a plugin, lets it write a record of the plugin's own class,
// unloads it, and then writes records of classes not written before: nothing
// of the unloaded plugin (its type information) is looked at again, and each
// class gets its own header name. Loading the plugin again names its class
// afresh.
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "meridel/MeridelExtensionData.h"

namespace plugin_host {
class LaterRecord : public MeridelExtensionData::MdlSelvaneExtensionData {};
class OtherLaterRecord : public MeridelExtensionData::MdlNodeIdExtensionData {};
}  // namespace plugin_host

namespace {

using WriteRecord = void (*)(std::string*);

// The header name at the start of a content string.
std::string headerNameOf(const std::string& content) {
  MeridelExtensionData::IOStream stream;
  stream.fromBase64(content);
  if (stream.size() < 4) return std::string();
  const std::uint32_t n = stream.data()[0] | stream.data()[1] << 8 | stream.data()[2] << 16 |
                          static_cast<std::uint32_t>(stream.data()[3]) << 24;
  if (stream.size() < 4 + std::uint64_t{n}) return std::string();
  return std::string(reinterpret_cast<const char*>(stream.data()) + 4, n);
}

// Loads the plugin, writes one of its records and unloads it again.
std::string writeThroughPlugin() {
  std::string content;
#if defined(_WIN32)
  HMODULE plugin = LoadLibraryA(MERIDEL_TEST_PLUGIN);
  if (plugin == nullptr) {
    ADD_FAILURE() << "cannot load " << MERIDEL_TEST_PLUGIN;
    return content;
  }
  // Through void (*)(), which converts to any function type without a warning.
  auto write = reinterpret_cast<WriteRecord>(
      reinterpret_cast<void (*)()>(GetProcAddress(plugin, "meridelPluginWriteRecord")));
  if (write != nullptr) write(&content);
  EXPECT_NE(write, nullptr);
  FreeLibrary(plugin);
#else
  void* plugin = dlopen(MERIDEL_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    ADD_FAILURE() << "cannot load " << MERIDEL_TEST_PLUGIN << ": " << dlerror();
    return content;
  }
  auto write = reinterpret_cast<WriteRecord>(dlsym(plugin, "meridelPluginWriteRecord"));
  if (write != nullptr) write(&content);
  EXPECT_NE(write, nullptr);
  EXPECT_EQ(dlclose(plugin), 0);
#endif
  return content;
}

TEST(PluginUnload, RecordsWrittenAfterAPluginUnloadsGetTheirOwnNames) {
  EXPECT_EQ(headerNameOf(writeThroughPlugin()), "plugin_records::PluginRecord");

  // Classes not written before the unload.
  EXPECT_EQ(headerNameOf(plugin_host::LaterRecord().GetContent()), "plugin_host::LaterRecord");
  EXPECT_EQ(headerNameOf(MeridelExtensionData::MdlSheetMetalExtensionData(true).GetContent()),
            "MeridelExtensionData::MdlSheetMetalExtensionData");
  EXPECT_EQ(headerNameOf(MeridelExtensionData::MdlNfyNotificationExtensionData().GetContent()),
            "MeridelExtensionData::MdlNfyNotificationExtensionData");

  // Loaded again (its type information may land where it was before, or where
  // another class's was): still its own name.
  EXPECT_EQ(headerNameOf(writeThroughPlugin()), "plugin_records::PluginRecord");
  EXPECT_EQ(headerNameOf(plugin_host::OtherLaterRecord().GetContent()),
            "plugin_host::OtherLaterRecord");
}

}  // namespace
