// The interface's translation keys in table order, from tests/i18n/keys.txt (one key a line,
// line breaks written as \n).
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> load_keys() {
  std::ifstream in(QUILLMERE_SOURCE_DIR "/tests/i18n/keys.txt", std::ios::binary);
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line)) {
    std::string key;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char e = line[++i];
        key += e == 'n' ? '\n' : e;
      } else {
        key += line[i];
      }
    }
    keys.push_back(std::move(key));
  }
  return keys;
}
