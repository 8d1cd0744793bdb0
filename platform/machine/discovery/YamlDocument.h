#pragma once

// A launcher's YAML file (Lutris' game configurations, Bottles' bottle.yml, both as PyYAML writes
// them: quoted scalars with \x escapes, long ones folded onto several lines), read through a
// search, so that a file that cannot be read or parsed is named among the skipped.

#include "machine/discovery/Search.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace machine::discovery {

class YamlDocument {
public:
    // nullopt where the file is missing or was skipped.
    static std::optional<YamlDocument> read(Search& search, const std::filesystem::path& file);

    // The scalar reached through mappings by `keys` from the top ({"game", "prefix"}); nullopt
    // where a key is missing, null or holds no scalar.
    std::optional<std::string> scalar(std::initializer_list<std::string_view> keys) const;

private:
    struct Root;
    explicit YamlDocument(std::shared_ptr<const Root> root) : m_root(std::move(root)) {}
    std::shared_ptr<const Root> m_root;
};

} // namespace machine::discovery
