#pragma once

// What the list knows of its rows beyond their two texts: the entry of the startup set behind each
// row, in row order, so that Disable, Enable, Copy Command and the status bar can name it. The
// rows of a place category come with their entries; those of "Registry" and "Startup" are matched
// to theirs by name when first asked, as their listings read the registry and the folder
// themselves.

#include "win/StartupModel.h"

#include <vector>

class PlaceRows {
public:
    struct Row {
        machine::startup::Entry entry;
        // Whether the startup set listed it: else only its place and name are known (a row of the
        // first two categories that the set's listing did not find).
        bool listed = false;
    };

    // A new category is shown: nothing is known of its rows.
    void Forget();
    // The entry of the next row of a place category, in row order.
    void Add(machine::startup::Entry entry);
    void Learn(std::vector<Row> rows);

    bool known() const { return m_known; }
    const Row* at(int row) const;

private:
    std::vector<Row> m_rows;
    bool m_known = false;
};
