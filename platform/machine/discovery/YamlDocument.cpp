/*
 * Loads a YAML file through a Search and looks up single scalars in it by a path of keys. A
 * yaml-cpp exception becomes a skipped file in read and nullopt in scalar, so callers need not
 * know the library. Root keeps its types out of the header, and copies of a document share one
 * parsed tree.
 */
#include "machine/discovery/YamlDocument.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

namespace machine::discovery {

struct YamlDocument::Root {
    YAML::Node node;
};

std::optional<YamlDocument> YamlDocument::read(Search& search, const std::filesystem::path& file)
{
    std::optional<std::string> text = search.read(file, ConfigFileCap);
    if (!text)
        return std::nullopt;
    try {
        return YamlDocument(std::make_shared<const Root>(Root { YAML::Load(*text) }));
    } catch (const YAML::DeepRecursion&) {
        // Its message says only "bad file".
        search.skip(file, "no YAML (nested too deep)");
        return std::nullopt;
    } catch (const YAML::Exception& error) {
        // yaml-cpp counts lines from 0, hence the 1 added; an error without a position gets no
        // line prefix.
        std::string where = error.mark.is_null() ? "" : "line " + std::to_string(error.mark.line + 1) + ": ";
        search.skip(file, "no YAML (" + where + error.msg + ")");
        return std::nullopt;
    }
}

std::optional<std::string> YamlDocument::scalar(std::initializer_list<std::string_view> keys) const
{
    try {
        YAML::Node node = m_root->node;
        for (std::string_view key : keys) {
            if (!node.IsMap())
                return std::nullopt;
            // Reassigning a YAML::Node would assign through it into the document; reset rebinds it.
            const YAML::Node& parent = node; // the const lookup adds no key to the document
            node.reset(parent[std::string(key)]);
            if (!node)
                return std::nullopt;
        }
        // A key with a null value counts as defined and passes the check above; it ends here.
        if (!node.IsScalar())
            return std::nullopt;
        return node.Scalar();
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

} // namespace machine::discovery
