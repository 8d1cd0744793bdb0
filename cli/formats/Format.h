#pragma once

namespace cli {

// The three forms of `list`'s output (see Formats).
enum class Format { Table, Json, Csv };

} // namespace cli
