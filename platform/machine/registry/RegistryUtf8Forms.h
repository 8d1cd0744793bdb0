#pragma once

// A key's value names and text data in UTF-8, kept with the values they were made from, for the
// callers that hand values out in that form: a listing repeated while the file is unchanged
// converts nothing again. Made in the values' order, as a listing asks for them; whoever changes
// the values clears them.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace machine {

class RegistryUtf8Forms {
public:
    struct Form {
        std::string_view name;
        bool exactName = false; // the name names this value alone: no NUL, no lone surrogate in it
        std::string_view text;  // the data of a text type; empty for other types
    };

    RegistryUtf8Forms() = default;
    // A copy starts empty: the values it was made for may change apart from these.
    RegistryUtf8Forms(const RegistryUtf8Forms&) {}
    RegistryUtf8Forms& operator=(const RegistryUtf8Forms&)
    {
        clear();
        return *this;
    }

    std::size_t size() const { return m_forms.size(); }
    // Valid until clear(): the texts never move once made.
    Form operator[](std::size_t position) const
    {
        const Entry& e = m_forms[position];
        return { std::string_view(e.at, e.nameSize), e.exactName != 0, std::string_view(e.at + e.nameSize, e.textSize) };
    }
    // Adds the form of the next value: its name and, for a text type, its data (UTF-16LE).
    void append(std::u16string_view name, bool textType, std::span<const std::uint8_t> data);
    void clear();

private:
    struct Entry {
        const char* at = nullptr;
        std::uint32_t nameSize = 0;
        std::uint32_t textSize : 31 = 0;
        std::uint32_t exactName : 1 = 0;
    };
    char* room(std::size_t size);

    std::vector<Entry> m_forms;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
};

} // namespace machine
