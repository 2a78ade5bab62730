#pragma once
// Every text the UI layers show, in Simplified Chinese ("zh") and English ("en"), and the rule
// that picks the language in effect.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tibbly::ui {

struct MessageRow {
  const char* key;
  const char* zh;
  const char* en;
};

// One row per key, in catalogue order.
const std::vector<MessageRow>& messageRows();

using MessageCatalogue = std::vector<std::pair<std::string, std::string>>;  // key, text; in order
// "zh" and "en".
const std::map<std::string, MessageCatalogue>& messageCatalogues();

// A choice other than "system" is the result itself; "system" gives "zh" for any form of Chinese
// (the system language starts with "zh", any case) and "en" otherwise.
std::string resolveLanguage(const std::string& choice, const std::string& systemLanguage);

// The system's preferred language tag ("zh-CN", "en-US"); "en" when there is none.
std::string detectSystemLanguage();

// Placeholders such as {"{v}", "1.2.0"}, replaced as plain text.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

// The text of `key` in `language`. A language without a catalogue reads English; an unknown key
// reads as the key itself, so a gap shows up instead of an empty label.
std::string translate(std::string_view language, std::string_view key, const Placeholders& values = {});

}  // namespace tibbly::ui
